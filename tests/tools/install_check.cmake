# SPDX-License-Identifier: BSD-2-Clause
# cmake --install puts the tool in bin/ under the prefix, and the installed program runs.
# -DBUILD=<build tree> -DPREFIX=<a fresh folder>
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
execute_process(COMMAND "${PREFIX}/bin/ovidrax" --version RESULT_VARIABLE ran
                OUTPUT_VARIABLE said)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT ran EQUAL 0 OR NOT said MATCHES "^ovidrax ${VERSION}\n$")
  message(FATAL_ERROR "the installed tool said '${said}' (status ${ran})")
endif()

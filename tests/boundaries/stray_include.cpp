// SPDX-License-Identifier: BSD-2-Clause
// One include and nothing else: the header OVIDRAX_PROBE_HEADER names, as a source of a program
// that links the probe's library would write it (tests/boundaries/CMakeLists.txt).
#include OVIDRAX_PROBE_HEADER

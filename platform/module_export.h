// SPDX-License-Identifier: BSD-2-Clause
// The mark on the functions a loadable module exports. On Windows the module definition file
// names the exports, so nothing is needed; elsewhere the symbol is made visible, as the shared
// object is linked with everything else hidden.
#pragma once

#ifdef _WIN32
#define MODULE_EXPORT
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

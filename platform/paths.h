// SPDX-License-Identifier: BSD-2-Clause
// File names: the separator between folders.
#pragma once

// '/' on Linux, '\\' on Windows (the separator of the names GetModuleFileNameA gives).
extern const char kPathSeparator;

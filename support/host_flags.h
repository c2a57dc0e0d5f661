// SPDX-License-Identifier: BSD-2-Clause
// Behaviour that depends on the program the codec is loaded into, worked out once per load
// from the executable's name.
#pragma once

inline constexpr int kHostSuggestsRgb = 1;   // premiere.exe, veditor.exe: rgboutput defaults on
inline constexpr int kHostAcceptsRgb32 = 2;  // afterfx.exe: 32-bit RGB input is compressed

int GetHostFlags();

// Forgets the computed flags, as a fresh load of the module would.
void ResetHostFlagsForTesting();

// Takes flags as the computed value, as a load into such a host would.
void SetHostFlagsForTesting(int flags);

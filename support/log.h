// SPDX-License-Identifier: BSD-2-Clause
// The diagnostic console log, switched by ovidrax.ini [debug] log, read once per load.
#pragma once

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void LogPrintf(const char* format, ...);

// Forgets the switch and the console flag, as a fresh load of the module would.
void ResetLogForTesting();

// SPDX-License-Identifier: BSD-2-Clause
// Keeping the module that holds the codec loaded until the process ends.
#pragma once

// Once the module has started threads its code must never be unmapped under them, and the
// runtime linked into the DLL keeps per-load state of its threads that an unload would lose: the
// module that holds this function stays loaded from the first call on (GetModuleHandleExA with
// the pin flag; elsewhere the shared object is made undeletable, and an executable is never
// unloaded anyway). False when the platform refuses.
bool PinThisModule();

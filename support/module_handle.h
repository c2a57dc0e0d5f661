// The module handle stored by the load-time entry; the dialogs load their templates from it.
// PinModule keeps the module loaded until the process ends.
#pragma once

#include "platform/platform.h"

HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// Keeps the module that holds this code loaded until the process ends: once it has started
// threads, its code must never be unmapped under them, and the runtime linked into it keeps
// per-load state of its threads that an unload would lose. False when the platform refuses.
bool PinModule();

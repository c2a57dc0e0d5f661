// The module handle stored by the load-time entry; the dialogs load their templates from it.
#pragma once

#include "platform/platform.h"

HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);

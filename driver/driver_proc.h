// SPDX-License-Identifier: BSD-2-Clause
// The driver's one export: every message of the video compression manager arrives here.
#pragma once

#include "platform/module_export.h"
#include "platform/platform.h"

extern "C" MODULE_EXPORT LRESULT WINAPI DriverProc(DWORD_PTR driver_id, HDRVR driver, UINT message,
                                                   LPARAM lparam1, LPARAM lparam2);

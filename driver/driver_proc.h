// The driver's one export: every message of the video compression manager arrives here.
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
extern "C" LRESULT WINAPI DriverProc(DWORD_PTR driver_id, HDRVR driver, UINT message,
                                     LPARAM lparam1, LPARAM lparam2);
#else
extern "C" __attribute__((visibility("default"))) LRESULT DriverProc(DWORD_PTR driver_id,
                                                                     HDRVR driver, UINT message,
                                                                     LPARAM lparam1,
                                                                     LPARAM lparam2);
#endif

// SPDX-License-Identifier: BSD-2-Clause
// The platform surface the driver is written against. On Windows this is the real platform
// (mingw-w64's headers); elsewhere it is our own small layer with the same names, records and
// field layouts, so the same driver and host code builds on both.
#pragma once

#ifdef _WIN32
#include <windows.h>
// windows.h first: the others rely on its types.
#include <mmsystem.h>
#include <shellapi.h>
#include <vfw.h>
#else
#include "platform/linux/win_api.h"
#include "platform/linux/win_records.h"
#include "platform/linux/win_types.h"
#endif

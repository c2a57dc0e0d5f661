// The driver's description of itself (ICM_GETINFO).
#pragma once

#include "platform/platform.h"
#include "ui/dialog_texts.h"

inline constexpr char kDriverName[] = "ovidrax";
inline constexpr char kDriverDescription[] = TEXT_NAME_AND_VERSION;
inline constexpr DWORD kDriverVersion = 0x00010003;
inline constexpr DWORD kDriverVersionIcm = 0x0104;

// No record: the size of ICINFO. A record smaller than that: 0, nothing written. Otherwise fills
// it (szDriver untouched) and returns its size.
LRESULT GetInfo(ICINFO* info, LPARAM size);

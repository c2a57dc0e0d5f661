// SPDX-License-Identifier: BSD-2-Clause
// The driver's description of itself (ICM_GETINFO).
#pragma once

#include "ovidrax_version.h"
#include "platform/platform.h"
#include "ui/dialog_texts.h"

// From the project's version: the name and version text (for 1.3.1: "ovidrax v1.3.1"), and the
// major version in the high word with the minor in the low one (0x00010003).
inline constexpr char kDriverName[] = OVIDRAX_NAME;
inline constexpr char kDriverDescription[] = TEXT_NAME_AND_VERSION;
inline constexpr DWORD kDriverVersion = (OVIDRAX_VERSION_MAJOR << 16) | OVIDRAX_VERSION_MINOR;
inline constexpr DWORD kDriverVersionIcm = 0x0104;

// No record: the size of ICINFO. A record smaller than that: 0, nothing written. Otherwise fills
// it (szDriver untouched) and returns its size. dwFlags is read from the settings at the call, as
// CompressBegin reads them: VIDCF_TEMPORAL with VIDCF_FASTTEMPORALC and VIDCF_FASTTEMPORALD when
// they would make delta frames (the codec keeps the previous picture itself), 0 otherwise.
LRESULT GetInfo(ICINFO* info, LPARAM size);

// SPDX-License-Identifier: BSD-2-Clause
#include "driver/driver_info.h"

#include "driver/compress_sequence.h"
#include "driver/fourcc.h"

LRESULT GetInfo(ICINFO* info, LPARAM size) {
  constexpr LRESULT kInfoSize = sizeof(ICINFO);
  if (info == nullptr) return kInfoSize;
  if (size < kInfoSize) return 0;
  info->dwSize = sizeof(ICINFO);
  info->fccType = kFourccVidc;
  info->fccHandler = kFourccOvrx;
  // Delta frames only with the inter-frame settings on, and then against the codec's own copy
  // of the previous picture, compressing and decompressing: the host need pass none.
  info->dwFlags =
      ReadMotionSettings().motion ? VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_FASTTEMPORALD : 0;
  info->dwVersion = kDriverVersion;
  info->dwVersionICM = kDriverVersionIcm;
  MultiByteToWideChar(CP_ACP, 0, kDriverName, -1, info->szName,
                      static_cast<int>(sizeof info->szName / sizeof info->szName[0]));
  MultiByteToWideChar(CP_ACP, 0, kDriverDescription, -1, info->szDescription,
                      static_cast<int>(sizeof info->szDescription / sizeof info->szDescription[0]));
  return kInfoSize;
}

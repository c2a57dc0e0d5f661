// SPDX-License-Identifier: BSD-2-Clause
// Message dispatch: every message of the video compression manager arrives at DriverProc and is
// answered here or routed to negotiation, the two sequences or the dialogs.
#include "driver/driver_proc.h"

#include "driver/compress_sequence.h"
#include "driver/decompress_sequence.h"
#include "driver/driver_info.h"
#include "driver/fourcc.h"
#include "driver/frame_end_message.h"
#include "driver/instance_registry.h"
#include "driver/negotiation.h"
#include "driver/shared_pool.h"
#include "ui/dialogs.h"

namespace {

constexpr DWORD kDefaultQuality = 7500;
// ICM_CONFIGURE and ICM_ABOUT with this parameter only ask whether the dialog exists.
constexpr LPARAM kQueryOnly = -1;

const BITMAPINFOHEADER* InHeader(LPARAM p) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(p);
}
BITMAPINFOHEADER* OutHeader(LPARAM p) {
  return reinterpret_cast<BITMAPINFOHEADER*>(p);
}
HWND Window(LPARAM p) {
  return reinterpret_cast<HWND>(p);
}

LRESULT Open(ICOPEN* open) {
  // Only video compressors: the driver is not opened for any other kind.
  if (open != nullptr && open->fccType != kFourccVidc) return 0;
  CodecInstance* instance = OpenInstance();
  if (open != nullptr) open->dwError = instance != nullptr ? ICERR_OK : ICERR_MEMORY;
  return reinterpret_cast<LRESULT>(instance);
}

// The sequence messages need a live instance; a stale or missing id is refused.
LRESULT InstanceMessage(DWORD_PTR driver_id, UINT message, LPARAM lparam1, LPARAM lparam2) {
  CodecInstance* instance = FindInstance(driver_id);
  if (instance == nullptr) return ICERR_BADHANDLE;
  switch (message) {
    case ICM_COMPRESS_BEGIN:
      return CompressBegin(*instance, InHeader(lparam1), InHeader(lparam2));
    case ICM_COMPRESS:
      return Compress(*instance, reinterpret_cast<const ICCOMPRESS*>(lparam1));
    case ICM_COMPRESS_END:
      return CompressEnd(*instance);
    case ICM_DECOMPRESS_BEGIN:
      return DecompressBegin(*instance, InHeader(lparam1), InHeader(lparam2));
    case ICM_DECOMPRESS:
      return Decompress(*instance, reinterpret_cast<const ICDECOMPRESS*>(lparam1));
    case kIcmLastFrameEnd:
      return static_cast<LRESULT>(instance->last_frame_end);
    default:  // ICM_DECOMPRESS_END
      return DecompressEnd(*instance);
  }
}

}  // namespace

extern "C" LRESULT WINAPI DriverProc(DWORD_PTR driver_id, HDRVR driver, UINT message,
                                     LPARAM lparam1, LPARAM lparam2) {
  switch (message) {
    // The frame threads stop here, before the manager unloads the module, and at the close of
    // the last instance: never in the module's load-time entry, where joining them would hang.
    case DRV_FREE:
      StopSharedPool();
      return 1;
    case DRV_LOAD:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_QUERYCONFIGURE:
    case DRV_INSTALL:
    case DRV_REMOVE:
      return 1;
    case DRV_OPEN:
      return Open(reinterpret_cast<ICOPEN*>(lparam2));
    case DRV_CLOSE:
      if (CloseInstance(driver_id) && !AnyInstanceOpen()) StopSharedPool();
      return 1;
    case DRV_CONFIGURE:
      ConfigDialog(Window(lparam1));
      return 1;

    case ICM_COMPRESS_GET_FORMAT:
      return CompressGetFormat(InHeader(lparam1), OutHeader(lparam2));
    case ICM_COMPRESS_GET_SIZE:
      return CompressGetSize(InHeader(lparam1), InHeader(lparam2));
    case ICM_COMPRESS_QUERY:
      return CompressQuery(InHeader(lparam1), InHeader(lparam2));
    case ICM_DECOMPRESS_GET_FORMAT:
      return DecompressGetFormat(InHeader(lparam1), OutHeader(lparam2));
    case ICM_DECOMPRESS_QUERY:
      return DecompressQuery(InHeader(lparam1), InHeader(lparam2));
    case ICM_DECOMPRESS_GET_PALETTE:
      return DecompressGetPalette(InHeader(lparam1), OutHeader(lparam2));

    case ICM_COMPRESS_BEGIN:
    case ICM_COMPRESS:
    case ICM_COMPRESS_END:
    case ICM_DECOMPRESS_BEGIN:
    case ICM_DECOMPRESS:
    case ICM_DECOMPRESS_END:
    case kIcmLastFrameEnd:
      return InstanceMessage(driver_id, message, lparam1, lparam2);

    case ICM_GETSTATE:
    case ICM_SETSTATE:
      return 0;  // the driver keeps no state for the host
    case ICM_GETINFO:
      return GetInfo(reinterpret_cast<ICINFO*>(lparam1), lparam2);
    case ICM_CONFIGURE:
      if (lparam1 != kQueryOnly) ConfigDialog(Window(lparam1));
      return ICERR_OK;
    case ICM_ABOUT:
      if (lparam1 != kQueryOnly) AboutDialog(Window(lparam1));
      return ICERR_OK;
    case ICM_GETDEFAULTQUALITY:
      if (lparam1 != 0) {
        *reinterpret_cast<DWORD*>(lparam1) = kDefaultQuality;
        return ICERR_OK;
      }
      return ICERR_UNSUPPORTED;

    default:
      if (message < DRV_USER) return DefDriverProc(driver_id, driver, message, lparam1, lparam2);
      return ICERR_UNSUPPORTED;
  }
}

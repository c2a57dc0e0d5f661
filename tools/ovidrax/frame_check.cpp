// SPDX-License-Identifier: BSD-2-Clause
#include "tools/ovidrax/frame_check.h"

// Turns re-coding on for YUY2 only, but negotiates the compressed format for RGB too, whose
// reference pictures need coding.
bool AddRecodeCheck(DecodeRequest& request, std::string* error) {
  request.recode_check = request.picture == PictureKind::kYuy2;
  return NegotiateCompressedFormat(
      PictureHeader(request.file->video.width, request.file->video.height,
                    request.picture == PictureKind::kRgb24),
      &request.compressed, error);
}

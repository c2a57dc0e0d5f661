// SPDX-License-Identifier: BSD-2-Clause
// A message of this driver's own: where the codes of the frame an instance decompressed last
// ended against its data. ICM_DECOMPRESS answers ICERR_ERROR for a frame whose codes ran past
// its data, but ICERR_OK for one with data left over after them (the picture is whole, and a host
// that passes a larger size than the frame's must still see its pictures); a host that checks
// its files (the ovidrax tool) asks here. The number lies above the platform's own messages
// (ICM_RESERVED_HIGH, ICM_RESERVED_LOW + 0x1000), where compressors keep theirs; hosts that do
// not know it never send it.
#pragma once

#include "platform/platform.h"

inline constexpr UINT kIcmLastFrameEnd = ICM_RESERVED_LOW + 0x1000 + 0x4F56;

// The answers (an instance that has decompressed no frame yet answers kNone).
enum class FrameEnd : LRESULT {
  kExact = 0,     // the data ends with the codes, as the encoder writes it
  kLeftOver = 1,  // data (or set bits) after the last code
  kCutShort = 2,  // the codes ran past the data
  kNone = 3,      // no frame decoded: an uncompressed input, or none yet
};

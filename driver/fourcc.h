// SPDX-License-Identifier: BSD-2-Clause
// Four-character codes the driver knows (its own, kFourccOvrx, with Fourcc in codec/fourcc.h).
#pragma once

#include <cstdint>

#include "codec/fourcc.h"

inline constexpr std::uint32_t kFourccYuy2 = Fourcc("YUY2");
inline constexpr std::uint32_t kFourccVyuy = Fourcc("VYUY");
inline constexpr std::uint32_t kFourccUyvy = Fourcc("UYVY");
inline constexpr std::uint32_t kFourccDib = Fourcc("DIB ");
inline constexpr std::uint32_t kFourccVidc = Fourcc("vidc");

// SPDX-License-Identifier: BSD-2-Clause
// The key-frame schedule of inter-frame coding: a sequence starts with a key frame and every
// kKeyFrameInterval-th frame after it is one too. Hosts that cut a sequence into parts at its
// key frames (the tool's parallel encoder) use the same number.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kKeyFrameInterval = 64;

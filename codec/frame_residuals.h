// SPDX-License-Identifier: BSD-2-Clause
// The prediction of the compressed format as a pass over bytes: the residuals of a frame, each
// byte minus the byte it is predicted from. Even bytes (Y) are predicted from the byte two before,
// odd bytes (U, V) from the byte four before; the first four bytes of a frame are not predicted.
// The running sums that rebuild a frame from residuals are the rebuild_residuals kernel
// (codec/codec_kernels.h).
#pragma once

#include <cstddef>
#include <cstdint>

// residuals[k] = (source[begin + k] - source[begin + k - 2 or 4]) mod 256 for k < end - begin.
// begin is a multiple of 4 and at least 4; end a multiple of 4. Reads source[begin - 4] to
// source[end - 1].
void FrameResiduals(const std::uint8_t* source, std::size_t begin, std::size_t end,
                    std::uint8_t* residuals);

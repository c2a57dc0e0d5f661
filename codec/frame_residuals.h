// The prediction of the compressed format as two passes over bytes: the residuals of a frame
// (each byte minus the byte it is predicted from) and the running sums that rebuild the frame
// from them. Even bytes (Y) are predicted from the byte two before, odd bytes (U, V) from the
// byte four before; the first four bytes of a frame are not predicted.
#pragma once

#include <cstddef>
#include <cstdint>

// residuals[k] = (source[begin + k] - source[begin + k - 2 or 4]) mod 256 for k < end - begin.
// begin is a multiple of 4 and at least 4; end a multiple of 4. Reads source[begin - 4] to
// source[end - 1].
void FrameResiduals(const std::uint8_t* source, std::size_t begin, std::size_t end,
                    std::uint8_t* residuals);

// In place, for i from begin to end - 1 in order: bytes[i] = (bytes[i] + bytes[i - 2 or 4]) mod
// 256, so that residuals of bytes begin..end - 1 become the frame's bytes again, bytes begin - 4
// to begin - 1 being already rebuilt. begin is a multiple of 4 and at least 4; end a multiple
// of 4.
void ReconstructFrame(std::uint8_t* bytes, std::size_t begin, std::size_t end);

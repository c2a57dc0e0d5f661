// SPDX-License-Identifier: BSD-2-Clause
// The compressed frame format and its only writer.
//
// A compressed frame is the frame's first four bytes verbatim, then 32-bit little-endian code
// words filled from bit 31 down. Every further byte is coded as its difference (mod 256) to a
// predicted byte: a Y byte (even offset) from the Y byte two before it with the luma code, a U or
// V byte (odd offset) from the same component four bytes before it with the chroma code. The
// whole frame is one sequence; nothing resets at a row. There is no header, length or marker.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest coded size of an n-byte frame: 4 + 4 * ceil((n - 4) * 43 / 64), every luma residual
// 17 bits and every chroma residual 26 bits.
std::uint64_t WorstCaseCodedSize(std::uint64_t n);

// A picture a frame can be made of: width and height above zero, an even width (pixel pairs),
// at least 4 pixels (n >= 8), and a worst-case coded frame that fits a signed 32-bit count.
bool IsCodablePictureSize(std::int64_t width, std::int64_t height);

// Codes the n bytes of source into destination, which holds capacity bytes. Returns the coded
// size (a multiple of 4), or 0 when the frame does not fit in capacity (what was written below
// capacity is then unspecified) or n is below 8 or not a multiple of 4 (nothing is touched).
// Source and destination must not overlap. With capacity >= WorstCaseCodedSize(n) the frame
// always fits and the coder runs without bounds tests; a smaller destination (the host's buffer)
// is tested only near its end. Exactly the returned number of bytes is written.
std::uint32_t EncodeFrame(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t n,
                          std::uint64_t capacity);

// The code words of the groups at offsets begin, begin + 4, ... below end (4 <= begin <= end,
// both multiples of 4; source bytes from begin - 4 to end - 1 are read) into words, which holds
// capacity bytes: the codes from bit 31 of the first word down, the last word filled with zeros.
// Returns the number of code bits, or ~0 when the words do not fit in capacity. EncodeFrame is
// the four verbatim bytes and this for every group.
std::uint64_t EncodeGroups(const std::uint8_t* source, std::size_t begin, std::size_t end,
                           std::uint8_t* words, std::uint64_t capacity);

// SPDX-License-Identifier: BSD-2-Clause
// The byte difference of a picture against the previous one, and its inverse: the delta frames of
// inter-frame coding.
#pragma once

#include <cstddef>
#include <cstdint>

// out[i] = (current[i] - previous[i]) mod 256 for i < n. out may be current itself; otherwise the
// buffers do not overlap.
void DeltaFrame(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                std::size_t n);
// out[i] = (current[i] + previous[i]) mod 256 for i < n: the picture back from its delta frame.
// out may be current itself; otherwise the buffers do not overlap.
void UndoDeltaFrame(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                    std::size_t n);

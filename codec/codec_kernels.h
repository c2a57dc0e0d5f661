// SPDX-License-Identifier: BSD-2-Clause
// The per-pixel and per-byte loops of the codec, one table of functions per CPU level. The scalar
// table is the reference: every other table gives the same bytes for every input, reads and writes
// exactly what the scalar functions do, and exists only on the architectures that have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/cpu_level.h"

struct CodecKernels {
  // One picture row: width pixels of B, G, R (RGB24) or B, G, R, x (RGB32) to width * 2 bytes of
  // YUY2, as Rgb24ToYuy2 and Rgb32ToYuy2 convert a row (width >= 1).
  void (*rgb24_row_to_yuy2)(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width);
  void (*rgb32_row_to_yuy2)(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width);
  // One row of width * 2 bytes of YUY2 to width * 3 (or * 4) bytes of RGB, as Yuy2ToRgb24 and
  // Yuy2ToRgb32 convert a row; the row padding is not written (width >= 1).
  void (*yuy2_row_to_rgb24)(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width);
  void (*yuy2_row_to_rgb32)(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width);
  // Swaps the two bytes of every 16-bit half-word of n bytes (UYVY <-> YUY2); an odd last byte is
  // copied. in and out are the same buffer or do not overlap.
  void (*swap_byte_pairs)(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  // out[i] = current[i] - previous[i] and out[i] = current[i] + previous[i], modulo 256, for
  // i < n; out may be current itself.
  void (*delta_frame)(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                      std::size_t n);
  void (*undo_delta_frame)(const std::uint8_t* current, const std::uint8_t* previous,
                           std::uint8_t* out, std::size_t n);
  // FrameResiduals (codec/frame_residuals.h).
  void (*frame_residuals)(const std::uint8_t* source, std::size_t begin, std::size_t end,
                          std::uint8_t* residuals);
  // The inverse of frame_residuals: into out, the running sums of length (even) residuals, from
  // the components before the run held in last as the bytes Y, first chroma, Y, second chroma
  // (low byte first). residuals and out are the same buffer or do not overlap.
  void (*rebuild_residuals)(const std::uint8_t* residuals, std::uint8_t* out, std::size_t length,
                            std::uint32_t last);
};

// The table of ActiveCpuLevel(), chosen once.
const CodecKernels& Kernels();

// The table of a level, or nullptr when this CPU or this architecture does not have it.
const CodecKernels* KernelsAt(CpuLevel level);

// SPDX-License-Identifier: BSD-2-Clause
// EncodeFrame and DecodeFrame on the threads of a pool, with the same results byte for byte.
//
// Encoding codes slices of groups into per-slice code words, adds up their bit lengths and
// shifts every slice into place at its bit offset. Decoding cuts the code bits into chunks and
// decodes each from its first bit, guessing a luma code there; both codes resynchronise, so
// every chunk soon follows the true codes. Each chunk's decoder then runs on past its end until
// it stands where the next chunk's decoder stood, with the same luma/chroma parity: from there
// the next chunk is true. A chunk that is not met is decoded again serially from where the
// one before ended, so every stream
// decodes exactly as DecodeFrame decodes it. Chunks decode running values with every component
// from 0; each run of true values is then placed in the frame with the predictors before it
// added, chunk by chunk in parallel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/frame_decoder.h"
#include "codec/thread_pool.h"

// All per-thread scratch for frames of up to max_n bytes.
struct FrameCoderScratch;

// What the last DecodeFrameParallel with this scratch did: the chunks it cut, how many of
// them the one before met, how many it decoded again serially (not met), the residuals the
// chunks decoded past their ends looking for the next, and the bytes decoded serially after
// the chunks (a chunk's residuals full, or codes past the data). All zero for a serial decode.
struct ParallelDecodeReport {
  unsigned chunks = 0;
  unsigned resynchronised = 0;
  unsigned decoded_again = 0;
  std::uint64_t run_on_residuals = 0;
  std::uint64_t serial_bytes = 0;
};

// nullptr on no memory.
FrameCoderScratch* CreateFrameCoderScratch(std::uint32_t max_n, unsigned threads);
void DestroyFrameCoderScratch(FrameCoderScratch* scratch);

// Same result as EncodeFrame / DecodeFrame for every input; serial when pool or scratch is null,
// the frame is small, or n exceeds the scratch's max_n. No allocation inside.
const ParallelDecodeReport& LastParallelDecode(const FrameCoderScratch* scratch);

std::uint32_t EncodeFrameParallel(const std::uint8_t* source, std::uint8_t* destination,
                                  std::uint32_t n, std::uint64_t capacity, ThreadPool* pool,
                                  FrameCoderScratch* scratch);
// code_bits as for DecodeFrame.
DecodeStatus DecodeFrameParallel(const std::uint8_t* compressed, std::size_t compressed_size,
                                 std::uint8_t* destination, std::uint32_t n, ThreadPool* pool,
                                 FrameCoderScratch* scratch, std::uint64_t* code_bits = nullptr);

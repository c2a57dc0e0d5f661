// SPDX-License-Identifier: BSD-2-Clause
#include "driver/decompress_sequence.h"

#include <cstring>

#include "codec/delta_frame.h"
#include "codec/parallel_frame_coder.h"
#include "codec/picture_bands.h"
#include "driver/frame_end_message.h"
#include "driver/negotiation.h"
#include "driver/shared_pool.h"
#include "support/log.h"

namespace {

struct Reconstruction {
  std::uint8_t* current;
  const std::uint8_t* previous;  // null for a key frame
  std::uint8_t* output;          // null when the picture is converted afterwards
  std::size_t row_bytes;
};

// Rows [first, first + rows) of a delta frame get the previous picture added back, mod 256; the
// finished rows are copied to the output while still in the cache, on the same pool thread (a
// serial copy of the whole picture after the frame held up the calling thread).
void ReconstructRows(void* context, std::int32_t first, std::int32_t rows) {
  const Reconstruction& r = *static_cast<const Reconstruction*>(context);
  const std::size_t begin = static_cast<std::size_t>(first) * r.row_bytes;
  const std::size_t bytes = static_cast<std::size_t>(rows) * r.row_bytes;
  if (r.previous != nullptr)
    UndoDeltaFrame(r.current + begin, r.previous + begin, r.current + begin, bytes);
  if (r.output != nullptr) std::memcpy(r.output + begin, r.current + begin, bytes);
}

}  // namespace

LRESULT DecompressBegin(CodecInstance& instance, const BITMAPINFOHEADER* in,
                        const BITMAPINFOHEADER* out) {
  LogFormats("DecompressBegin", in, out);
  DecompressEnd(instance);
  // Some hosts begin with the compressed format itself as the output, having queried the one
  // they mean: the output is then taken from the first frame, as for a begin without one.
  const bool output_is_input = out != nullptr && in != nullptr &&
                               IsCompressed(ClassifyFormat(in)) &&
                               ClassifyFormat(out) == ClassifyFormat(in) &&
                               out->biWidth == in->biWidth && out->biHeight == in->biHeight;
  if (output_is_input) {
    LogPrintf("DecompressBegin: output = input, the first frame's output is taken\n");
    out = nullptr;
  }
  if (!CanDecompressTo(in, out)) return ICERR_BADFORMAT;
  if (!StartSequence(instance, SequenceFormatOf(in, out, 0), 0, PrepareFrameThreads(),
                     SequenceState::kDecompressing))
    return ICERR_MEMORY;
  return ICERR_OK;
}

LRESULT Decompress(CodecInstance& instance, const ICDECOMPRESS* frame) {
  instance.last_frame_end = static_cast<std::uint8_t>(FrameEnd::kNone);
  if (instance.state != SequenceState::kDecompressing) return ICERR_ERROR;
  if (frame == nullptr || frame->lpbiInput == nullptr || frame->lpInput == nullptr ||
      frame->lpbiOutput == nullptr || frame->lpOutput == nullptr) {
    return ICERR_BADPARAM;
  }
  SequenceFormat& f = instance.format;
  const BITMAPINFOHEADER* in = frame->lpbiInput;
  const BITMAPINFOHEADER* out = frame->lpbiOutput;
  const FormatClass to = ClassifyFormat(out);
  if (in->biWidth != f.width || in->biHeight != f.height || !CanDecompressTo(in, out) ||
      (f.has_output && to != f.output_class)) {
    return ICERR_BADFORMAT;
  }
  if (!f.has_output) {
    // Begun without an output: the first frame's fixes it for the sequence.
    f.has_output = true;
    f.output_class = to;
  }

  const std::uint32_t n = f.frame_size;
  const auto* input = static_cast<const std::uint8_t*>(frame->lpInput);
  const FormatClass from = ClassifyFormat(in);
  std::uint8_t* current = instance.frame_buffer[instance.buffer_index].get();
  const std::uint8_t* picture = current;
  auto* output = static_cast<std::uint8_t*>(frame->lpOutput);
  // Delivered as the output's class says (its bit count is only checked to declare enough).
  const bool yuy2_out = to == FormatClass::Yuy2;
  bool delivered = false;  // the YUY2 picture is already in the output
  LRESULT result = ICERR_OK;
  // Every step of the frame runs on the shared pool when it is free, on this thread otherwise.
  const PoolLease lease(instance.threads);
  ThreadPool* const pool = lease.pool();

  if (from == FormatClass::Yuy2 || from == FormatClass::Uyvy) {
    // An uncompressed picture is delivered by conversion alone; there is nothing to decode.
    if (!HoldsWholePicture(in)) return ICERR_BADSIZE;
    if (from == FormatClass::Uyvy) {
      UyvyToYuy2OnPool(pool, input, current, f.width, f.height);
    } else {
      picture = input;
    }
  } else {
    std::uint64_t code_bits = 0;
    const DecodeStatus status = DecodeFrameParallel(input, in->biSizeImage, current, n, pool,
                                                    instance.coder_scratch.get(), &code_bits);
    FrameEnd end = FrameEnd::kCutShort;
    if (status == DecodeStatus::kComplete)
      end = CodesEndWithData(input, in->biSizeImage, code_bits) ? FrameEnd::kExact
                                                                : FrameEnd::kLeftOver;
    instance.last_frame_end = static_cast<std::uint8_t>(end);
    if (status != DecodeStatus::kComplete) result = ICERR_ERROR;
    // After the flip the other buffer holds the picture reconstructed by the previous call.
    instance.buffer_index = 1 - instance.buffer_index;
    const bool delta = (frame->dwFlags & ICDECOMPRESS_NOTKEYFRAME) != 0;
    if (delta || yuy2_out) {
      Reconstruction r{current,
                       delta ? instance.frame_buffer[instance.buffer_index].get() : nullptr,
                       yuy2_out ? output : nullptr, static_cast<std::size_t>(f.width) * 2};
      ForEachRowBand(pool, f.height, r.row_bytes, ReconstructRows, &r);
      delivered = yuy2_out;
    }
  }

  // The host's output header is left as it is: it is often the host's media type.
  if (to == FormatClass::Rgb32) {
    Yuy2ToRgb32OnPool(pool, picture, output, f.width, f.height);
  } else if (to == FormatClass::Rgb24) {
    Yuy2ToRgb24OnPool(pool, picture, output, f.width, f.height);
  } else if (!delivered) {
    std::memcpy(output, picture, n);
  }
  return result;
}

LRESULT DecompressEnd(CodecInstance& instance) {
  // buffer_index keeps its value; with the buffers gone no frame is taken until the next begin.
  const std::int32_t index = instance.buffer_index;
  ReleaseSequenceBuffers(instance);
  instance.buffer_index = index;
  return ICERR_OK;
}

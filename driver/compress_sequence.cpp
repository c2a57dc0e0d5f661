// SPDX-License-Identifier: BSD-2-Clause
#include "driver/compress_sequence.h"

#include <cstring>

#include "codec/inter_frame_coding.h"
#include "codec/key_frame_interval.h"
#include "codec/picture_bands.h"
#include "driver/fourcc.h"
#include "driver/negotiation.h"
#include "driver/shared_pool.h"
#include "support/settings.h"

namespace {

// The input picture brought into YUY2 byte order in the frame buffer that receives it.
const std::uint8_t* CurrentPictureAsYuy2(CodecInstance& instance, const std::uint8_t* input,
                                         bool keep_copy, ThreadPool* pool) {
  const SequenceFormat& f = instance.format;
  std::uint8_t* target = instance.frame_buffer[instance.buffer_index].get();
  switch (f.input_class) {
    case FormatClass::Rgb24:
      Rgb24ToYuy2OnPool(pool, input, target, f.width, f.height);
      return target;
    case FormatClass::Rgb32:
      Rgb32ToYuy2OnPool(pool, input, target, f.width, f.height);
      return target;
    case FormatClass::Uyvy:
      UyvyToYuy2OnPool(pool, input, target, f.width, f.height);
      return target;
    default:
      // YUY2 is coded straight from the host's picture; with motion on it is also kept as the
      // previous picture of the next frame.
      if (!keep_copy) return input;
      std::memcpy(target, input, f.frame_size);
      return target;
  }
}

bool SameClassAndSize(const BITMAPINFOHEADER* header, FormatClass expected,
                      const SequenceFormat& f) {
  return ClassifyFormat(header) == expected && header->biWidth == f.width &&
         header->biHeight == f.height;
}

// CompressBegin after its log line; also the begin a frame makes when the host sent none.
LRESULT BeginSequence(CodecInstance& instance, const BITMAPINFOHEADER* in,
                      const BITMAPINFOHEADER* out) {
  CompressEnd(instance);
  const MotionSettings m = ReadMotionSettings();
  instance.motion_enabled = m.motion ? 1 : 0;
  instance.ensure_enabled = m.ensure ? 1 : 0;
  if (!CanCompressTo(in, out)) return ICERR_BADFORMAT;

  const SequenceFormat format = SequenceFormatOf(in, out, CodedFrameCapacity(in));
  // Only delta frames and the key-frame trial use the scratch buffer.
  const std::uint32_t scratch_size = instance.motion_enabled ? format.coded_capacity : 0;
  if (!StartSequence(instance, format, scratch_size, PrepareFrameThreads(),
                     SequenceState::kCompressing))
    return ICERR_MEMORY;
  instance.frames_since_key = kKeyFrameInterval;
  return ICERR_OK;
}

}  // namespace

MotionSettings ReadMotionSettings() {
  MotionSettings m;
  m.ensure = ReadSetting(kEnsure, 0) != 0;
  m.motion = m.ensure || ReadSetting(kMotion, 0) != 0;
  return m;
}

LRESULT CompressBegin(CodecInstance& instance, const BITMAPINFOHEADER* in,
                      const BITMAPINFOHEADER* out) {
  LogFormats("CompressBegin", in, out);
  return BeginSequence(instance, in, out);
}

LRESULT Compress(CodecInstance& instance, const ICCOMPRESS* frame) {
  if (instance.state == SequenceState::kDecompressing) return ICERR_ERROR;
  if (frame == nullptr || frame->lpbiInput == nullptr || frame->lpInput == nullptr ||
      frame->lpbiOutput == nullptr || frame->lpOutput == nullptr) {
    return instance.state == SequenceState::kIdle ? ICERR_ERROR : ICERR_BADPARAM;
  }
  if (instance.state == SequenceState::kIdle) {
    // Some hosts send frames without a begin: the first frame begins the sequence with its own
    // headers, when a begin with them would have been accepted.
    if (!CanCompressTo(frame->lpbiInput, frame->lpbiOutput)) return ICERR_BADFORMAT;
    LogFormats("CompressBegin implied by a frame without one", frame->lpbiInput, frame->lpbiOutput);
    const LRESULT begun = BeginSequence(instance, frame->lpbiInput, frame->lpbiOutput);
    if (begun != ICERR_OK) return begun;
  }
  const SequenceFormat& f = instance.format;
  if (!SameClassAndSize(frame->lpbiInput, f.input_class, f)) return ICERR_BADFORMAT;
  if (!HoldsWholePicture(frame->lpbiInput)) return ICERR_BADSIZE;
  // Every frame's headers are ones a begin takes, and of the begun classes and size.
  if (!CanCompressTo(frame->lpbiInput, frame->lpbiOutput) ||
      (f.has_output && !SameClassAndSize(frame->lpbiOutput, f.output_class, f))) {
    return ICERR_BADFORMAT;
  }

  const auto* input = static_cast<const std::uint8_t*>(frame->lpInput);
  auto* output = static_cast<std::uint8_t*>(frame->lpOutput);
  // Every step of the frame runs on the shared pool when it is free, on this thread otherwise.
  const PoolLease lease(instance.threads);
  ThreadPool* const pool = lease.pool();
  FrameCoderScratch* const coder = instance.coder_scratch.get();
  const std::uint8_t* picture =
      CurrentPictureAsYuy2(instance, input, instance.motion_enabled != 0, pool);
  const std::uint8_t* previous = nullptr;
  if (instance.motion_enabled) {
    instance.buffer_index = 1 - instance.buffer_index;
    // The other frame buffer holds the previous picture (converted, reordered or copied), so
    // lpPrev is not needed; the first frame of a sequence is a key frame by the count.
    previous = instance.frame_buffer[instance.buffer_index].get();
  }
  InterFrameCoding coding;
  coding.motion = instance.motion_enabled != 0;
  coding.ensure = instance.ensure_enabled != 0;
  coding.key_frame_interval = kKeyFrameInterval;
  coding.scratch = instance.scratch_buffer.get();
  coding.capacity = f.coded_capacity;
  const CodedSequenceFrame coded = CodeSequenceFrame(
      coding, instance.frames_since_key,
      {picture, previous, frame->dwFlags == ICCOMPRESS_KEYFRAME, f.width, f.height}, output, pool,
      coder);
  const std::uint32_t size = coded.size;
  const bool key_frame = coded.key_frame;

  frame->lpbiOutput->biSizeImage = size;
  if (frame->lpdwFlags != nullptr) *frame->lpdwFlags = key_frame ? AVIIF_KEYFRAME : 0;
  if (frame->lpckid != nullptr) *frame->lpckid = kFourccOvrx;
  return ICERR_OK;
}

LRESULT CompressEnd(CodecInstance& instance) {
  // The two sequences share the buffers: ending one ends whichever is running.
  ReleaseSequenceBuffers(instance);
  instance.buffer_index = 3;
  return ICERR_OK;
}

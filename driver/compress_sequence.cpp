#include "driver/compress_sequence.h"

#include <cstring>

#include "codec/delta_frame.h"
#include "codec/parallel_frame_coder.h"
#include "driver/fourcc.h"
#include "driver/key_frame_interval.h"
#include "driver/negotiation.h"
#include "driver/picture_bands.h"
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

struct Difference {
  const std::uint8_t* picture;
  const std::uint8_t* previous;
  std::uint8_t* delta;
  std::size_t row_bytes;
};

// Rows [first, first + rows) of the delta frame: picture minus previous, byte by byte mod 256.
void DifferenceRows(void* context, std::int32_t first, std::int32_t rows) {
  const Difference& d = *static_cast<const Difference*>(context);
  const std::size_t begin = static_cast<std::size_t>(first) * d.row_bytes;
  DeltaFrame(d.picture + begin, d.previous + begin, d.delta + begin,
             static_cast<std::size_t>(rows) * d.row_bytes);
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

  const std::uint32_t n = f.frame_size;
  const auto* input = static_cast<const std::uint8_t*>(frame->lpInput);
  auto* output = static_cast<std::uint8_t*>(frame->lpOutput);
  // Every step of the frame runs on the shared pool when it is free, on this thread otherwise.
  const PoolLease lease(instance.threads);
  ThreadPool* const pool = lease.pool();
  FrameCoderScratch* const coder = instance.coder_scratch.get();
  const std::uint8_t* picture =
      CurrentPictureAsYuy2(instance, input, instance.motion_enabled != 0, pool);
  const std::uint8_t* coded = picture;
  bool key_frame = true;

  if (instance.motion_enabled) {
    instance.buffer_index = 1 - instance.buffer_index;
    const std::uint8_t* previous = instance.frame_buffer[instance.buffer_index].get();
    // The other frame buffer holds the previous picture (converted, reordered or copied), so
    // lpPrev is not needed; the first frame of a sequence is a key frame by the count.
    if (instance.frames_since_key == kKeyFrameInterval || frame->dwFlags == ICCOMPRESS_KEYFRAME) {
      instance.frames_since_key = 0;
    } else {
      std::uint8_t* delta = instance.scratch_buffer.get();
      Difference d{picture, previous, delta, static_cast<std::size_t>(f.width) * 2};
      ForEachRowBand(pool, f.height, d.row_bytes, DifferenceRows, &d);
      coded = delta;
      key_frame = false;
    }
    ++instance.frames_since_key;
  }

  std::uint32_t size = EncodeFrameParallel(coded, output, n, f.coded_capacity, pool, coder);
  if (!key_frame && instance.ensure_enabled) {
    // The delta frame is coded; the scratch buffer is free for the key-frame trial.
    const std::uint32_t trial = EncodeFrameParallel(picture, instance.scratch_buffer.get(), n,
                                                    f.coded_capacity, pool, coder);
    if (trial != 0 && trial < size) {
      std::memcpy(output, instance.scratch_buffer.get(), trial);
      size = trial;
      key_frame = true;
      instance.frames_since_key = 0;
    }
  }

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

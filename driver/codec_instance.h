// SPDX-License-Identifier: BSD-2-Clause
// The per-open codec instance: the frame buffers and the state of the one sequence it runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codec/parallel_frame_coder.h"
#include "driver/format_class.h"

enum class SequenceState : std::uint8_t { kIdle, kCompressing, kDecompressing };

// The picture a sequence was begun for; every frame must match it.
struct SequenceFormat {
  FormatClass input_class = FormatClass::OtherFormat;
  FormatClass output_class = FormatClass::OtherFormat;
  bool has_output = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t frame_size = 0;      // n: width * height * 2 bytes of YUY2
  std::uint32_t coded_capacity = 0;  // the output size the host was told
};

struct FrameCoderScratchDeleter {
  void operator()(FrameCoderScratch* scratch) const { DestroyFrameCoderScratch(scratch); }
};

// A frame buffer, zeroed by calloc: a large one is fresh pages from the system, zero already, so
// the pages of a buffer a sequence never reads or writes (a compress of YUY2 without motion) are
// never touched.
struct ZeroedBufferDeleter {
  void operator()(std::uint8_t* buffer) const { std::free(buffer); }
};
using ZeroedBuffer = std::unique_ptr<std::uint8_t[], ZeroedBufferDeleter>;

struct CodecInstance {
  // Compress with motion on: the frame being differenced and coded, then the key-frame trial;
  // room for the largest coded frame. Absent otherwise.
  std::unique_ptr<std::uint8_t[]> scratch_buffer;
  // The frame buffer that receives the next picture; 3 after open and after CompressEnd
  // (DecompressEnd leaves it as it was).
  std::int32_t buffer_index = 3;
  // Frames coded since the last key frame; 64 forces one.
  std::int32_t frames_since_key = 0;
  // The YUY2 form of the current and previous pictures (compress), or the reconstructed
  // pictures (decompress); n bytes each, zeroed at begin.
  ZeroedBuffer frame_buffer[2];
  std::uint8_t motion_enabled = 0;
  std::uint8_t ensure_enabled = 0;

  SequenceState state = SequenceState::kIdle;
  SequenceFormat format;
  // The threads the sequence's frames run on (the threads setting at begin); 1 runs every frame
  // on the host's thread alone.
  unsigned threads = 1;
  // The parallel frame coder's working memory for frames of format.frame_size bytes; present
  // while a sequence runs on more than one thread.
  std::unique_ptr<FrameCoderScratch, FrameCoderScratchDeleter> coder_scratch;
  // Where the codes of the last frame decompressed ended against its data (a FrameEnd value of
  // driver/frame_end_message.h).
  std::uint8_t last_frame_end = 3;
};

// The format of a sequence begun for in and out; frame_size from in, coded_capacity as given.
SequenceFormat SequenceFormatOf(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out,
                                std::uint32_t coded_capacity);
// Releases every buffer of the instance's sequence; the instance is idle afterwards.
void ReleaseSequenceBuffers(CodecInstance& instance);
// Begins a sequence of the given format on threads threads: allocates the two zeroed frame
// buffers of format.frame_size bytes (and a scratch buffer of scratch_size bytes when that is
// non-zero, and the frame coder's scratch when threads is above 1; without it the sequence runs on
// one thread), sets buffer_index to 0 and enters state. False, with nothing held and the instance
// idle, when memory for the buffers runs out.
bool StartSequence(CodecInstance& instance, const SequenceFormat& format,
                   std::uint32_t scratch_size, unsigned threads, SequenceState state);

// SPDX-License-Identifier: BSD-2-Clause
#include "driver/codec_instance.h"

#include <new>

#include "driver/negotiation.h"

// Holds the buffers and format of an instance's single sequence, from begin to end. StartSequence
// releases whatever ran before, allocates, and enters the new state only once every required
// buffer exists. Releasing leaves buffer_index alone, so CompressEnd and DecompressEnd each settle
// it themselves.
void ReleaseSequenceBuffers(CodecInstance& instance) {
  instance.frame_buffer[0].reset();
  instance.frame_buffer[1].reset();
  instance.scratch_buffer.reset();
  instance.coder_scratch.reset();
  instance.threads = 1;
  instance.state = SequenceState::kIdle;
  instance.format = SequenceFormat{};
}

bool StartSequence(CodecInstance& instance, const SequenceFormat& format,
                   std::uint32_t scratch_size, unsigned threads, SequenceState state) {
  // This resets instance.format too, so the format argument must not refer to it.
  ReleaseSequenceBuffers(instance);
  const std::uint32_t n = format.frame_size;
  // Zeroed: a delta frame decoded before any key frame adds zeros, never stale memory.
  instance.frame_buffer[0].reset(static_cast<std::uint8_t*>(std::calloc(n, 1)));
  instance.frame_buffer[1].reset(static_cast<std::uint8_t*>(std::calloc(n, 1)));
  if (scratch_size != 0)
    instance.scratch_buffer.reset(new (std::nothrow) std::uint8_t[scratch_size]);
  // Without the coder's scratch the sequence still runs, on the host's thread alone.
  if (threads > 1) instance.coder_scratch.reset(CreateFrameCoderScratch(n, threads));
  // Keeps the rule that a thread count above 1 implies coder_scratch is present.
  if (!instance.coder_scratch) threads = 1;
  if (!instance.frame_buffer[0] || !instance.frame_buffer[1] ||
      (scratch_size != 0 && !instance.scratch_buffer)) {
    ReleaseSequenceBuffers(instance);
    return false;
  }
  instance.format = format;
  // Frames alternate from here by 1 - buffer_index: 0, 1, 0.
  instance.buffer_index = 0;
  instance.threads = threads;
  instance.state = state;
  return true;
}

// The in header must be non-null; a null out leaves has_output false, and Decompress then takes
// the first frame's output class.
SequenceFormat SequenceFormatOf(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out,
                                std::uint32_t coded_capacity) {
  SequenceFormat format;
  format.input_class = ClassifyFormat(in);
  format.has_output = out != nullptr;
  format.output_class = ClassifyFormat(out);
  format.width = in->biWidth;
  format.height = in->biHeight;
  format.frame_size = Yuy2FrameSize(in);
  format.coded_capacity = coded_capacity;
  return format;
}

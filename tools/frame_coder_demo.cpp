// Interim demo of the frame coder: a full-HD YUY2 clip panned across a photograph goes through
// EncodeFrame and DecodeFrame; every frame must come back bit-exact.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/media/test_media.h"

namespace {

// The window cut from the photograph for each frame. main refuses a photograph narrower than
// kWidth + kFrames, 1980 pixels, or lower than kHeight, so no pan offset can push the window past
// its edge.
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr int kFrames = 60;

// steady_clock's tick length is left to the implementation, so the duration is converted to
// floating-point seconds before any rate is computed.
double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// Builds the whole clip first, then times EncodeFrame and DecodeFrame on one frame after another
// and compares the result with the source bytes. A mismatch does not stop the loop, so the totals
// cover all 60 frames; the exit status is 1 if even one frame differed.
int main() {
  const char* name = "sunset.jpg";
  const Picture& photo = MediaPicture(name);
  if (photo.width < kWidth + kFrames || photo.height < kHeight) {
    std::fprintf(stderr, "cannot read media/%s (or it is smaller than %dx%d)\n", name, kWidth,
                 kHeight);
    return 1;
  }

  // The clip: a window sliding right and down across the photograph.
  std::printf("Preparing %d frames of %dx%d YUY2 panned across %s (%dx%d)...\n", kFrames, kWidth,
              kHeight, name, photo.width, photo.height);
  std::vector<std::vector<std::uint8_t>> clip;
  // Dividing by 2 and multiplying again rounds the step down to an even number, so each window
  // starts on a whole YUY2 pixel pair, which shares its chroma. A photograph 2700 wide gives 780 /
  // 60 = 13, hence 12, and the last window starts at 59 * 12 = 708, within the 780 spare columns.
  const std::int32_t step_x = (photo.width - kWidth) / kFrames / 2 * 2;
  const std::int32_t step_y = (photo.height - kHeight) / kFrames;
  for (int f = 0; f < kFrames; ++f) {
    clip.push_back(MediaYuy2Frame(name, f * step_x, f * step_y, kWidth, kHeight));
  }

  // One size serves the whole run: the buffers are allocated once from the first frame and reused,
  // so all frames must be equally long.
  const auto n = static_cast<std::uint32_t>(clip[0].size());
  std::vector<std::uint8_t> compressed(WorstCaseCodedSize(n));
  std::vector<std::uint8_t> decoded(n);
  std::chrono::steady_clock::duration encode_time{};
  std::chrono::steady_clock::duration decode_time{};
  std::uint64_t raw_bytes = 0;
  std::uint64_t coded_bytes = 0;
  int mismatches = 0;

  for (int f = 0; f < kFrames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t size = EncodeFrame(clip[f].data(), compressed.data(), n, compressed.size());
    const auto t1 = std::chrono::steady_clock::now();
    const DecodeStatus status = DecodeFrame(compressed.data(), size, decoded.data(), n);
    const auto t2 = std::chrono::steady_clock::now();
    encode_time += t1 - t0;
    decode_time += t2 - t1;
    raw_bytes += n;
    coded_bytes += size;
    // The bytes are compared only after a non-zero coded size and a complete decode, because the
    // decoded buffer still holds the previous frame until it is overwritten. This comparison runs
    // after t2 and is not timed.
    const bool exact = size != 0 && status == DecodeStatus::kComplete && decoded == clip[f];
    if (!exact) ++mismatches;
    if (f % 10 == 0 || !exact) {
      std::printf("frame %2d: %8u -> %8u bytes (%.2f:1) %s\n", f, n, size,
                  static_cast<double>(n) / size, exact ? "bit-exact" : "MISMATCH");
    }
  }

  const double mb = static_cast<double>(raw_bytes) / 1e6;
  std::printf("\n%d frames, %.1f MB of YUY2 -> %.1f MB compressed: ratio %.2f:1\n", kFrames, mb,
              static_cast<double>(coded_bytes) / 1e6,
              static_cast<double>(raw_bytes) / static_cast<double>(coded_bytes));
  std::printf("encode %.0f MB/s, decode %.0f MB/s (one core, YUY2 bytes)\n",
              mb / Seconds(encode_time), mb / Seconds(decode_time));
  if (mismatches != 0) {
    std::printf("%d frames did NOT come back bit-exact\n", mismatches);
    return 1;
  }
  std::printf("every frame came back bit-exact\n");
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// The AVI reader on any file: every frame it finds lies inside the file, there are never more
// than the file can hold (each has at least its 8-byte chunk header), and the decode plan made
// from them covers exactly the frames asked for. Then the file as encode's input: the frames it
// takes have the size its layout says (or are dropped), and reading and converting them stays
// inside the buffers of that size (a stand-in decoder takes OVRX frames).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "formats/pictures/avi_source.h"
#include "formats/pictures/picture_layout.h"
#include "formats/pictures/source_description.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/pipeline/decode_plan.h"

namespace {

// Larger pictures are refused by the codec before anything of their size is made.
constexpr std::uint64_t kLargestPicture = 1 << 22;

void ReadAsSource(std::FILE* file, std::size_t size) {
  AviSource source;
  std::string error;
  if (!OpenAviSource(file, source, &error)) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  FUZZ_CHECK(source.width > 0 && source.height > 0);
  FUZZ_CHECK(source.usable <= source.file.frames.size());
  FUZZ_CHECK(source.stop.empty() == (source.usable == source.file.frames.size()));
  const bool coded = source.pixels == AviPixels::kCoded;
  for (std::uint64_t i = 0; i < source.usable; ++i) {
    const AviFrame& f = source.file.frames[static_cast<std::size_t>(i)];
    FUZZ_CHECK(f.offset <= size && f.size <= size - f.offset);
    FUZZ_CHECK(coded || f.size == 0 || f.size == source.stored_size);
  }
  const std::uint64_t frame_size = AviFrameSize(source);
  const std::uint64_t picture_size =
      CodecPictureSize(source.width, source.height, AviPicturesAreRgb(source));
  if (frame_size > kLargestPicture || picture_size > kLargestPicture) return;
  source.decode = [&](const std::uint8_t* data, std::uint32_t bytes, bool, std::uint8_t* picture,
                      std::string* why) {
    if (bytes == 0 || data[0] % 5 == 0) {
      *why = "damaged";
      return false;
    }
    std::memset(picture, data[bytes - 1], static_cast<std::size_t>(frame_size));
    return true;
  };
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(frame_size));
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(picture_size));
  PositionedReads reads;
  FUZZ_CHECK(OpenPositionedReads(file, &reads));
  for (std::uint64_t i = 0; i < 8; ++i) {
    const ReadStatus status = ReadAviFrame(reads, source, i, frame.data(), &error);
    if (status != ReadStatus::kFrame) {
      FUZZ_CHECK(status == ReadStatus::kEnd ? i == source.usable : !error.empty());
      break;
    }
    FUZZ_CHECK(i < source.usable);
    ConvertAviFrame(source, frame.data(), picture.data());
  }
  ClosePositionedReads(&reads);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One file for the whole run, rewritten for every input: the reader needs a seekable file.
  static std::FILE* file = std::tmpfile();
  if (file == nullptr) std::abort();
  if (ftruncate(fileno(file), 0) != 0) std::abort();
  std::rewind(file);
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fflush(file);
  std::rewind(file);

  AviFile avi;
  std::string error;
  if (!ReadAvi(file, avi, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(avi.file_size == size);
  FUZZ_CHECK(avi.frames.size() <= size / 8);
  for (const AviFrame& f : avi.frames) {
    FUZZ_CHECK(f.offset >= 8 && f.offset <= size && f.size <= size - f.offset);
  }
  FUZZ_CHECK(avi.video.format.size() >= 40);
  FramesTooShortForPicture(avi);
  DecodeSourceDescription(avi.video.source_description);
  ReadAsSource(file, size);
  if (avi.frames.empty()) return 0;

  const std::uint64_t last = avi.frames.size() - 1;
  const std::uint64_t first = DecodeStart(avi.frames, size % avi.frames.size());
  FUZZ_CHECK(first <= last);
  const std::vector<DecodeBatch> plan = PlanDecodeBatches(avi.frames, first, last, 3, 5);
  std::uint64_t next = first;
  for (const DecodeBatch& b : plan) {
    FUZZ_CHECK(b.first == next && b.count > 0);
    FUZZ_CHECK(b.part != 0 || avi.frames[b.first].keyframe || b.first == first);
    next += b.count;
  }
  FUZZ_CHECK(next == last + 1);
  return 0;
}

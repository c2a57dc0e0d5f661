// The AVI reader on any file: every frame it finds lies inside the file, there are never more
// than the file can hold (each has at least its 8-byte chunk header), and the decode plan made
// from them covers exactly the frames asked for.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "formats/avi/avi_reader.h"
#include "formats/pictures/source_description.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/pipeline/decode_plan.h"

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

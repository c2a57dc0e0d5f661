// SPDX-License-Identifier: BSD-2-Clause
// Reading and writing the lines and planes of a YUV4MPEG2 stream.
#include "formats/io/file_io.h"
#include "formats/pictures/y4m.h"

namespace {

// Reads a YUV4MPEG2 stream into header fields and raw planes, and writes frames back, one at a
// time on the caller's FILE. The header has to be read first, because the number of plane bytes
// after each FRAME line is worked out from it. Text lines share one reader, whose 4096-byte limit
// bounds memory on input without newlines. The frame status separates a stream that ends between
// frames from one that stops inside a frame.
constexpr std::size_t kLongestLine = 4096;

// Reads up to '\n'; false at the end of the stream (*at_end: before any byte; *cut: inside the
// line), or for an overlong line.
bool ReadLine(std::FILE* in, std::string* line, bool* at_end, bool* cut = nullptr) {
  line->clear();
  *at_end = false;
  for (;;) {
    const int c = std::fgetc(in);
    if (c == EOF) {
      *at_end = line->empty();
      if (cut != nullptr) *cut = !line->empty();
      return false;
    }
    if (c == '\n') return true;
    // A line of exactly 4096 bytes still passes if '\n' follows. One more byte fails with *at_end
    // false and *cut unwritten, so the caller must set cut to false beforehand.
    if (line->size() >= kLongestLine) return false;
    line->push_back(static_cast<char>(c));
  }
}

}  // namespace

bool ReadY4mHeader(std::FILE* in, Y4mHeader* header, std::string* error) {
  std::string line;
  bool at_end = false;
  if (!ReadLine(in, &line, &at_end)) {
    *error =
        at_end ? "empty input (no YUV4MPEG2 header)" : "not a YUV4MPEG2 stream (no header line)";
    return false;
  }
  return ParseY4mHeader(line, header, error);
}

ReadStatus ReadY4mFrame(std::FILE* in, const Y4mHeader& header, std::uint8_t* planar,
                        std::uint64_t frame_number, std::string* error) {
  std::string line;
  bool at_end = false, cut = false;
  if (!ReadLine(in, &line, &at_end, &cut)) {
    if (at_end) return ReadStatus::kEnd;
    if (cut) {
      *error = Y4mFrameLineCutText(frame_number);
      return ReadStatus::kCut;
    }
    *error = "YUV4MPEG2 frame " + std::to_string(frame_number) + ": damaged FRAME line";
    return ReadStatus::kError;
  }
  // "FRAMES" fails here because its sixth character is not a space. "FRAME " passes, only to be
  // refused below as carrying parameters.
  if (line.rfind("FRAME", 0) != 0 || (line.size() > 5 && line[5] != ' ')) {
    *error = "YUV4MPEG2 frame " + std::to_string(frame_number) + ": expected a FRAME line";
    return ReadStatus::kError;
  }
  if (line.size() > 5) {
    *error = "YUV4MPEG2 frame " + std::to_string(frame_number) + ": per-frame parameters ('" +
             line + "') cannot be kept in an AVI file, which describes the whole stream once";
    return ReadStatus::kError;
  }
  // planar must have room for this many bytes, since the read is bounded by the header alone.
  const std::uint64_t size = PlanarSize(header.chroma, header.width, header.height);
  const std::size_t got = ReadFully(in, planar, static_cast<std::size_t>(size));
  if (got != size) {
    *error = Y4mPlanesCutText(frame_number, got, size);
    return ReadStatus::kCut;
  }
  return ReadStatus::kFrame;
}

std::string Y4mPlanesCutText(std::uint64_t frame_number, std::uint64_t got, std::uint64_t size) {
  return "input ends inside frame " + std::to_string(frame_number) + " (" + std::to_string(got) +
         " of " + std::to_string(size) + " bytes)";
}

std::string Y4mFrameLineCutText(std::uint64_t frame_number) {
  return "input ends inside the FRAME line of frame " + std::to_string(frame_number);
}

bool WriteY4mFrame(std::FILE* out, const std::uint8_t* planar, std::uint64_t size) {
  // A failed marker stops the planes from being written.
  return WriteFully(out, "FRAME\n", 6) && WriteFully(out, planar, static_cast<std::size_t>(size));
}

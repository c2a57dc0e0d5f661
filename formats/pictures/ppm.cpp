// SPDX-License-Identifier: BSD-2-Clause
#include "formats/pictures/ppm.h"

#include <cctype>

#include "formats/io/file_io.h"

namespace {

// Skips whitespace and '#' comments, then reads a decimal number; false on anything else.
bool ReadNumber(std::FILE* in, std::uint32_t* value) {
  // One byte of lookahead drives the parsing: c holds a byte already taken from the stream but not
  // yet judged.
  int c = std::fgetc(in);
  for (;;) {
    // The skip stops on the newline that ends the comment, and the next pass drops it as
    // whitespace. A comment cut off by the end of the stream leaves c at EOF, so the number is
    // refused below.
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(in);
    } else if (c != EOF && std::isspace(c)) {
      c = std::fgetc(in);
    } else {
      break;
    }
  }
  if (c == EOF || !std::isdigit(c)) return false;
  std::uint64_t v = 0;
  while (c != EOF && std::isdigit(c)) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so v cannot pass 10000009 however long the digit run, and the cast
    // to 32 bits loses nothing. 1000000 itself is accepted.
    if (v > 1000000) return false;
    c = std::fgetc(in);
  }
  // The single whitespace byte after the number is consumed; anything else is not allowed.
  if (c != EOF && !std::isspace(c)) return false;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

// After kImage the stream stands on the first pixel byte, so the pixels must be consumed before
// the next call looks for another header.
PpmStatus ReadPpmHeader(std::FILE* in, std::uint32_t* width, std::uint32_t* height,
                        std::string* error) {
  int c = std::fgetc(in);
  while (c != EOF && std::isspace(c)) c = std::fgetc(in);  // between images
  // Only an end before the magic counts as clean; one inside the header is an error.
  if (c == EOF) return PpmStatus::kEnd;
  const int d = std::fgetc(in);
  if (c != 'P' || d != '6') {
    *error = (c == 'P' && d == '3') ? "plain (P3) PPM is not supported: use binary P6"
                                    : "not a binary PPM image (no 'P6')";
    return PpmStatus::kError;
  }
  std::uint32_t maxval = 0;
  if (!ReadNumber(in, width) || !ReadNumber(in, height) || !ReadNumber(in, &maxval)) {
    *error = "damaged PPM header";
    return PpmStatus::kError;
  }
  if (maxval != 255) {
    *error =
        "PPM with maximum value " + std::to_string(maxval) + ": only 24-bit (255) is supported";
    return PpmStatus::kError;
  }
  return PpmStatus::kImage;
}

bool WritePpm(std::FILE* out, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  return WriteFully(out, header.data(), header.size()) &&
         WriteFully(out, rgb, static_cast<std::size_t>(width) * height * 3);
}

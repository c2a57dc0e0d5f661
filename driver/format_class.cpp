// SPDX-License-Identifier: BSD-2-Clause
#include "driver/format_class.h"

#include <cstdio>

#include "driver/fourcc.h"
#include "support/log.h"

// Sorts a picture header into the driver's format classes and writes the same two fields,
// compression code and bit count, as text for the log. The YUY2 and UYVY codes match at any bit
// count, while RGB and the driver's own code also need a listed depth: a 16-bit BI_RGB header is
// OtherFormat. A null header is accepted throughout, so callers may classify or log before they
// check their pointers. No state is kept between calls.
FormatClass ClassifyFormat(const BITMAPINFOHEADER* header) {
  if (header == nullptr) return FormatClass::OtherFormat;
  const std::uint32_t code = header->biCompression;
  const unsigned bits = header->biBitCount;
  if (code == kFourccVyuy || code == kFourccYuy2) return FormatClass::Yuy2;
  if (code == kFourccUyvy) return FormatClass::Uyvy;
  if (code == BI_RGB || code == kFourccDib) {
    if (bits == 24) return FormatClass::Rgb24;
    if (bits == 32) return FormatClass::Rgb32;
    return FormatClass::OtherFormat;
  }
  if (code == kFourccOvrx) {
    if (bits == 16) return FormatClass::CompressedYuy2;
    if (bits == 24) return FormatClass::CompressedRgb24;
    if (bits == 32) return FormatClass::CompressedRgb32;
  }
  return FormatClass::OtherFormat;
}

namespace {

bool IsAsciiAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

const char* DescribeFormat(char (&text)[kFormatDescriptionSize], const BITMAPINFOHEADER* header) {
  if (header == nullptr) {
    std::snprintf(text, sizeof text, "(null)");
    return text;
  }
  const std::uint32_t code = header->biCompression;
  const unsigned char c[4] = {
      static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8),
      static_cast<unsigned char>(code >> 16), static_cast<unsigned char>(code >> 24)};
  const unsigned bits = header->biBitCount;
  if (IsAsciiAlphanumeric(c[0]) && IsAsciiAlphanumeric(c[1]) && IsAsciiAlphanumeric(c[2]) &&
      IsAsciiAlphanumeric(c[3])) {
    std::snprintf(text, sizeof text, "%c%c%c%c, bits = %u", c[0], c[1], c[2], c[3], bits);
  } else {
    // One character outside letters and digits sends the whole code here as hex; "DIB " does so
    // through its trailing space and prints as 20424944.
    std::snprintf(text, sizeof text, "%x, bits = %u", static_cast<unsigned>(code), bits);
  }
  return text;
}

void LogFormats(const char* operation, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  // Two buffers, because both texts must still stand when LogPrintf reads them.
  char in_text[kFormatDescriptionSize];
  char out_text[kFormatDescriptionSize];
  LogPrintf("%s: input = %s, output = %s\n", operation, DescribeFormat(in_text, in),
            DescribeFormat(out_text, out));
}

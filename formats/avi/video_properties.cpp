// SPDX-License-Identifier: BSD-2-Clause
#include "formats/avi/video_properties.h"

#include <algorithm>
#include <numeric>
#include <sstream>

#include "formats/io/byte_order.h"

namespace {

// x:y reduced until both fit the 16-bit halves of the header's aspect field.
void SetAspect(VideoProperties& p, std::uint64_t x, std::uint64_t y) {
  // A zero side leaves the aspect as it was, so a frame without a size keeps 0:0.
  if (x == 0 || y == 0) return;
  const std::uint64_t g = std::gcd(x, y);
  x /= g;
  y /= g;
  // Both sides are halved together to keep the ratio roughly, rounding up so that neither reaches
  // zero: 100000:1 becomes 50000:1.
  while (x > 0xffff || y > 0xffff) {
    x = (x + 1) / 2;
    y = (y + 1) / 2;
  }
  p.aspect_x = static_cast<std::uint32_t>(std::max<std::uint64_t>(x, 1));
  p.aspect_y = static_cast<std::uint32_t>(std::max<std::uint64_t>(y, 1));
}

// Reads "digits:digits" and sets the outputs only on success.
bool ParsePair(const std::string& text, std::uint64_t* a, std::uint64_t* b) {
  const std::size_t colon = text.find(':');
  // Both sides need a digit. At most 21 characters with the colon and one digit opposite leave 19
  // digits for a side, which fits 64 bits.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || text.size() > 21)
    return false;
  std::uint64_t values[2] = {0, 0};
  int which = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == colon) {
      which = 1;
      continue;
    }
    // This also turns away signs, spaces and a second colon.
    if (text[i] < '0' || text[i] > '9') return false;
    values[which] = values[which] * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  *a = values[0];
  *b = values[1];
  return true;
}

}  // namespace

VideoProperties PlainVideoProperties(std::uint32_t width, std::uint32_t height, std::uint32_t rate,
                                     std::uint32_t scale) {
  VideoProperties p;
  p.width = width;
  p.height = height;
  p.rate = rate;
  p.scale = scale;
  SetAspect(p, width, height);
  return p;
}

VideoProperties VideoPropertiesFromY4m(std::uint32_t width, std::uint32_t height,
                                       std::uint32_t rate, std::uint32_t scale,
                                       const std::string& y4m_fields) {
  // Starts from square pixels, which stand unless a usable "A" field replaces them below.
  VideoProperties p = PlainVideoProperties(width, height, rate, scale);
  std::istringstream tokens(y4m_fields);
  for (std::string token; tokens >> token;) {
    std::uint64_t pixel_x = 0, pixel_y = 0;
    // A zero on either side means the pixel aspect is unknown, so square pixels stay. For 720x576
    // with A16:15 the products 11520:8640 reduce to 4:3.
    if (token[0] == 'A' && ParsePair(token.substr(1), &pixel_x, &pixel_y) && pixel_x != 0 &&
        pixel_y != 0)
      SetAspect(p, pixel_x * width, pixel_y * height);
    // Other interlacing letters match neither test and leave the frame as one picture.
    if (token == "It" || token == "Ib") p.interlaced = true;
    if (token == "Ib") p.bottom_field_first = true;
  }
  return p;
}

// For 30000/1001 the refresh rate is (30000 + 500) / 1001 = 30, doubled to 60 when interlaced. A
// zero scale gives 0 instead of a division by zero.
std::vector<std::uint8_t> BuildVideoProperties(const VideoProperties& p) {
  const std::uint32_t fields = p.interlaced ? 2 : 1;
  // 36 bytes of fixed fields and 32 per field description: 68 bytes, or 100 when interlaced. Zero
  // filling supplies the fields not written below.
  std::vector<std::uint8_t> out(36 + 32 * fields, 0);
  // The rounded frame rate times the fields of a frame, held to 32 bits; worked out in 64, where
  // rate + scale / 2 and the doubling cannot wrap.
  const std::uint64_t refresh =
      p.scale == 0 ? 0 : (std::uint64_t{p.rate} + p.scale / 2) / p.scale * fields;
  PutU32(&out[0], 0);  // format token: unknown
  PutU32(&out[4], 0);  // video standard: unknown
  PutU32(&out[8], static_cast<std::uint32_t>(std::min<std::uint64_t>(refresh, 0xffffffffu)));
  PutU32(&out[12], p.width);
  PutU32(&out[16], p.height);
  // The width part goes in the upper half: 4:3 is stored as 0x00040003. SetAspect keeps each part
  // within 16 bits.
  PutU32(&out[20], (p.aspect_x << 16) | p.aspect_y);
  PutU32(&out[24], p.width);
  PutU32(&out[28], p.height);
  PutU32(&out[32], fields);
  const std::uint32_t field_height = p.interlaced ? p.height / 2 : p.height;
  for (std::uint32_t f = 0; f < fields; ++f) {
    std::uint8_t* d = &out[36 + 32 * f];
    PutU32(d + 0, field_height);  // compressed bitmap height and width
    PutU32(d + 4, p.width);
    PutU32(d + 8, field_height);  // valid bitmap height and width, offsets 0
    PutU32(d + 12, p.width);
    PutU32(d + 28, p.bottom_field_first ? 1 - f : f);  // the field's first line
  }
  return out;
}

bool ParseVideoProperties(const std::vector<std::uint8_t>& payload, VideoProperties* p) {
  if (payload.size() < 36) return false;
  const std::uint32_t fields = GetU32(&payload[32]);
  p->width = GetU32(&payload[12]);
  p->height = GetU32(&payload[16]);
  const std::uint32_t aspect = GetU32(&payload[20]);
  p->aspect_x = aspect >> 16;
  p->aspect_y = aspect & 0xffff;
  // Half a ratio is of no use, so one zero side clears both.
  if (p->aspect_x == 0 || p->aspect_y == 0) p->aspect_x = p->aspect_y = 0;
  p->interlaced = fields == 2;
  // The size test must precede the read at byte 64, since the check above only assures the first
  // 36 bytes. An interlaced header without a description counts as top field first.
  p->bottom_field_first =
      p->interlaced && payload.size() >= 36 + 32 && GetU32(&payload[36 + 28]) == 1;
  return true;
}

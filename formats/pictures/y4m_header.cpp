// SPDX-License-Identifier: BSD-2-Clause
// The YUV4MPEG2 header line: parsing, checking what the codec can take, and formatting.
#include <cstdlib>
#include <sstream>
#include <vector>

#include "formats/pictures/y4m.h"

namespace {

bool ParseUnsigned(const std::string& text, std::uint32_t* value) {
  // Nine digits give at most 999999999, which fits 32 bits. The digit check that follows keeps out
  // the signs and spaces strtoul would accept.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// "C420jpeg" and friends as the codec can take them; false with a reason.
bool ClassifyChroma(const std::string& tag, ChromaLayout* layout, std::string* error) {
  if (tag == "C420" || tag == "C420jpeg" || tag == "C420mpeg2" || tag == "C420paldv") {
    *layout = ChromaLayout::k420;
    return true;
  }
  if (tag == "C422") {
    *layout = ChromaLayout::k422;
    return true;
  }
  // High bit depths are written as "C420p10", "C422p12", ...
  const std::size_t p = tag.find('p');
  // A digit must follow the first 'p': "C444p16" counts as high depth, whereas "C444alpha" has an
  // 'h' there and gets the general refusal.
  const bool high_depth =
      p != std::string::npos && p + 1 < tag.size() && tag[p + 1] >= '0' && tag[p + 1] <= '9';
  if (high_depth)
    *error = "unsupported YUV4MPEG2 chroma '" + tag.substr(1) +
             "': only 8-bit samples can be coded (high bit depth refused)";
  else if (tag.rfind("Cmono", 0) == 0)
    *error =
        "unsupported YUV4MPEG2 chroma '" + tag.substr(1) + "': monochrome cannot be coded as YUY2";
  else
    *error = "unsupported YUV4MPEG2 chroma '" + tag.substr(1) +
             "': only 4:2:0 and 4:2:2 can be coded as YUY2";
  return false;
}

}  // namespace

// Fields are gathered in a local header and copied out only on success, so a refused line leaves
// *header as it was.
bool ParseY4mHeader(const std::string& line, Y4mHeader* header, std::string* error) {
  std::istringstream tokens(line);
  std::string magic;
  tokens >> magic;
  if (magic != "YUV4MPEG2") {
    *error = "not a YUV4MPEG2 stream (no 'YUV4MPEG2' header)";
    return false;
  }
  Y4mHeader h;
  bool have_w = false, have_h = false, have_chroma = false;
  std::vector<std::string> kept;
  // Extraction splits on whitespace and never yields an empty token, so token[0] is always there.
  // Runs of spaces collapse to one when the fields are joined again.
  for (std::string token; tokens >> token;) {
    const char tag = token[0];
    const std::string value = token.substr(1);
    if (tag == 'W') {
      // A bad number is not reported here but by the check after the loop. If W is repeated the
      // last one decides, even when it is the bad one.
      have_w = ParseUnsigned(value, &h.width);
    } else if (tag == 'H') {
      have_h = ParseUnsigned(value, &h.height);
    } else if (tag == 'F') {
      // "F30000:1001" gives 30000 and 1001. Without an F field the 25:1 of Y4mHeader stands.
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos || !ParseUnsigned(value.substr(0, colon), &h.rate_num) ||
          !ParseUnsigned(value.substr(colon + 1), &h.rate_den) || h.rate_num == 0 ||
          h.rate_den == 0) {
        *error = "YUV4MPEG2 header: bad frame rate '" + token + "'";
        return false;
      }
    } else {
      if (tag == 'C') {
        // The whole token is passed, 'C' included, because the tags are compared in that form. It
        // is then kept like the other fields, in its original place.
        if (!ClassifyChroma(token, &h.chroma, error)) return false;
        have_chroma = true;
      }
      kept.push_back(token);
    }
  }
  if (!have_w || !have_h || h.width == 0 || h.height == 0) {
    *error = "YUV4MPEG2 header: missing or bad width/height";
    return false;
  }
  if (h.width % 2 != 0) {
    *error = "odd width " + std::to_string(h.width) + " cannot be coded as YUY2 (pairs of pixels)";
    return false;
  }
  // "Ip A1:1" becomes "Ip A1:1 C420jpeg"; h.chroma is already k420 by default, so text and layout
  // agree.
  if (!have_chroma) kept.push_back("C420jpeg");
  for (std::size_t i = 0; i < kept.size(); ++i) h.fields += (i ? " " : "") + kept[i];
  *header = h;
  return true;
}

// Size and rate come first whatever their place in the parsed line; only the other fields keep
// their order.
std::string FormatY4mHeader(const Y4mHeader& header) {
  std::string line = "YUV4MPEG2 W" + std::to_string(header.width) + " H" +
                     std::to_string(header.height) + " F" + std::to_string(header.rate_num) + ":" +
                     std::to_string(header.rate_den);
  if (!header.fields.empty()) line += " " + header.fields;
  return line + "\n";
}

std::string WithChromaTag(const std::string& fields, const std::string& tag) {
  std::istringstream tokens(fields);
  std::string out;
  bool replaced = false;
  for (std::string token; tokens >> token;) {
    // Extensions such as XCOLORRANGE begin with 'X' and pass unchanged. With the tag "C422", "Ip
    // C420jpeg A1:1" becomes "Ip C422 A1:1".
    if (token[0] == 'C') {
      token = tag;
      replaced = true;
    }
    out += (out.empty() ? "" : " ") + token;
  }
  // Fields without a C tag get it at the end, and empty fields become the tag alone, with no
  // leading space.
  if (!replaced) out += (out.empty() ? "" : " ") + tag;
  return out;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "formats/pictures/source_description.h"

// Empty y4m_fields and keys get no line, and decoding then leaves them empty.
std::vector<std::uint8_t> EncodeSourceDescription(const SourceDescription& description) {
  std::string text = "kind=" + description.kind + "\n";
  if (!description.y4m_fields.empty()) text += "y4m=" + description.y4m_fields + "\n";
  if (!description.keys.empty()) text += "keys=" + description.keys + "\n";
  // An even size: some RIFF readers do not skip the pad byte after an odd chunk.
  if (text.size() % 2 != 0) text += "\n";
  // For example "kind=y4m\n" has 9 bytes and grows to 10, while "kind=yuy2\n" already has 10.
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

SourceDescription DecodeSourceDescription(const std::vector<std::uint8_t>& chunk) {
  SourceDescription d;
  std::string text(chunk.begin(), chunk.end());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the chunk.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("kind=", 0) == 0) d.kind = line.substr(5);
    if (line.rfind("y4m=", 0) == 0) d.y4m_fields = line.substr(4);
    if (line.rfind("keys=", 0) == 0) d.keys = line.substr(5);
    at = end + 1;
  }
  // One byte outside printable ASCII here discards the whole description, kind and keys included,
  // whether char is signed or not.
  for (char c : d.y4m_fields)
    if (c < 32 || c > 126) return SourceDescription{};
  return d;
}

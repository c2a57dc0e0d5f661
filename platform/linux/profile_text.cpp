// SPDX-License-Identifier: BSD-2-Clause
#include "platform/linux/profile_text.h"

#include <climits>
#include <cstddef>
#include <vector>

namespace {

// Looks up, parses and edits values in section and key=value text held in memory. Lookup and
// editing both split the text into classified lines, then match section and key names trimmed and
// without regard to ASCII case. The lines are views into the caller's text, which must outlive
// them and a value that was found. An edit first marks which lines to drop, replace or insert
// after, then builds the result in one pass that copies the other lines byte for byte. It does not
// check its arguments, so IsWritableProfileEntry has to accept them beforehand.
enum class LineKind { kOther, kSection, kKey };

// One line of the text: [begin, end) with its terminator ("\n", "\r\n", a lone "\r", or none at
// the end of the text), the name (section or key) and value.
struct ProfileLine {
  std::size_t begin;
  std::size_t end;
  std::string_view ending;
  LineKind kind;
  std::string_view name;
  std::string_view value;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Independent of the locale; bytes outside A-Z, including those above 0x7f, must match exactly.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

ProfileLine ClassifyLine(std::string_view text, std::size_t begin, std::size_t end,
                         std::string_view ending) {
  ProfileLine line{begin, end, ending, LineKind::kOther, {}, {}};
  // The terminator is cut off first because Trim strips only spaces and tabs; a '\r' left on would
  // become part of the value.
  std::string_view content = text.substr(begin, end - begin - ending.size());
  content = Trim(content);
  if (content.empty() || content.front() == ';' || content.front() == '#') return line;
  if (content.front() == '[') {
    std::string_view name = content.substr(1);
    // Without a ']' find gives npos and the rest of the line is the name, so "[abc" still opens
    // section abc. Text after the ']' is ignored.
    name = name.substr(0, name.find(']'));
    line.kind = LineKind::kSection;
    line.name = Trim(name);
    return line;
  }
  // The first '=' splits the line: "a=b=c" is key a with value "b=c". A line without one stays
  // kOther, which lookups skip and edits carry along.
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = LineKind::kKey;
  line.name = Trim(content.substr(0, equals));
  line.value = Trim(content.substr(equals + 1));
  return line;
}

std::vector<ProfileLine> SplitLines(std::string_view text) {
  std::vector<ProfileLine> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t at = text.find_first_of("\r\n", begin);
    std::size_t end = text.size();
    std::string_view ending;
    if (at != std::string_view::npos) {
      // "a\r\nb" becomes [0, 3) and [3, 4). A final terminator adds no empty line after it, and
      // the ranges join without gaps, so writing them all out gives back the same text.
      const bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
      end = at + (crlf ? 2 : 1);
      ending = text.substr(at, end - at);
    }
    lines.push_back(ClassifyLine(text, begin, end, ending));
    begin = end;
  }
  return lines;
}

// Lines [first, last) of one section's body: after its header, up to the next header.
struct SectionBody {
  std::size_t header;
  std::size_t first;
  std::size_t last;
};

// Returns the bodies of same-named sections in text order. Reading or setting a key uses the
// first; deleting a whole section takes them all.
std::vector<SectionBody> FindSections(const std::vector<ProfileLine>& lines,
                                      std::string_view section) {
  std::vector<SectionBody> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection || !NamesEqual(lines[i].name, section)) continue;
    std::size_t last = i + 1;
    while (last < lines.size() && lines[last].kind != LineKind::kSection) ++last;
    found.push_back({i, i + 1, last});
  }
  return found;
}

// The line end of the file's first terminated line; "\n" for a file without one.
std::string_view NewlineOf(const std::vector<ProfileLine>& lines) {
  for (const ProfileLine& line : lines)
    if (!line.ending.empty()) return line.ending;
  return "\n";
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  const std::vector<ProfileLine> lines = SplitLines(text);
  const std::vector<SectionBody> sections = FindSections(lines, section);
  if (sections.empty()) return std::nullopt;
  for (std::size_t i = sections.front().first; i < sections.front().last; ++i) {
    // The first matching key of the first matching section wins; a key found only in a later
    // section of the same name counts as absent.
    if (lines[i].kind == LineKind::kKey && NamesEqual(lines[i].name, key)) return lines[i].value;
  }
  return std::nullopt;
}

// Reads an optional sign and the digits after it, stopping at the first other character: "12ab" is
// 12, while "-" and "x1" give no number. Values out of range are clamped to the limits of int.
std::optional<int> ParseProfileInt(std::string_view value) {
  value = Trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  long long magnitude = 0;
  // One above INT_MAX is the magnitude of INT_MIN, so "-2147483648" parses exactly while
  // "2147483648" becomes 2147483647. Clamping after each digit also keeps the long long from
  // overflowing on long input.
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int>(-magnitude);
  return static_cast<int>(magnitude > INT_MAX ? INT_MAX : magnitude);
}

bool IsWritableProfileEntry(std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value) {
  const std::string_view section_name = Trim(section);
  // A line break would split the header, and a ']' would end the name early when it is read back.
  if (section_name.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos)
    return false;
  if (key) {
    const std::string_view key_name = Trim(*key);
    if (key_name.empty() || HasLineBreak(*key) || key->find('=') != std::string_view::npos)
      return false;
    // A key starting like this would be read back as a header or a comment.
    if (key_name.front() == '[' || key_name.front() == ';' || key_name.front() == '#') return false;
  }
  return !(value && HasLineBreak(*value));
}

// No key deletes the section, a key without a value deletes that key, and both together set it.
// Setting adds the line or section if absent; deleting something absent returns the text
// unchanged.
std::string EditProfileText(std::string_view text, std::string_view section,
                            std::optional<std::string_view> key,
                            std::optional<std::string_view> value) {
  const std::vector<ProfileLine> lines = SplitLines(text);
  const std::string_view newline = NewlineOf(lines);
  const std::vector<SectionBody> sections = FindSections(lines, Trim(section));
  const std::string_view key_name = key ? Trim(*key) : std::string_view{};

  std::vector<bool> removed(lines.size(), false);
  std::optional<std::size_t> replaced;      // line whose content becomes key=value
  std::optional<std::size_t> insert_after;  // line after which key=value is inserted
  bool kept = false;                        // the key's line is found (and replaced if it differs)
  bool append_section = false;

  if (!key) {
    for (const SectionBody& body : sections) {
      // Starts at the header, so it goes along with its body, comments included.
      for (std::size_t i = body.header; i < body.last; ++i) removed[i] = true;
    }
  } else if (sections.empty()) {
    append_section = value.has_value();
  } else {
    const SectionBody& body = sections.front();
    for (std::size_t i = body.first; i < body.last; ++i) {
      if (lines[i].kind != LineKind::kKey || !NamesEqual(lines[i].name, key_name)) continue;
      if (!value) {
        // The loop goes on, so repeated keys in this section all go; otherwise a later duplicate
        // would become the value found. Setting stops at the first, the one lookups return.
        removed[i] = true;
      } else {
        // A line that already holds the value stays as it is, byte for byte.
        if (lines[i].value != Trim(*value)) replaced = i;
        kept = true;
        break;
      }
    }
    if (value && !kept) {
      // The header is the fallback for a blank body. Otherwise the entry follows the last line
      // with content, keeping blank lines before the next section: adding y=2 to
      // "[a]\nx=1\n\n[b]\n" gives "[a]\nx=1\ny=2\n\n[b]\n".
      insert_after = body.header;
      for (std::size_t i = body.first; i < body.last; ++i) {
        const std::string_view content = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (content.find_first_not_of(" \t\r\n") != std::string_view::npos) insert_after = i;
      }
    }
  }

  std::string entry;
  if (key && value) {
    // Key and value are written as passed, outer blanks included; reading trims them.
    entry.append(*key).append("=").append(*value);
  }

  std::string out;
  // The 8 covers the largest addition, a new section after an unterminated line: two brackets and
  // three line breaks of up to two bytes.
  out.reserve(text.size() + entry.size() + section.size() + 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (removed[i]) continue;
    const ProfileLine& line = lines[i];
    // An empty optional equals no index, so without a replacement this is false for each line.
    if (replaced == i) {
      out.append(entry).append(line.ending);
    } else {
      out.append(text.substr(line.begin, line.end - line.begin));
    }
    if (insert_after == i) {
      // An unterminated last line needs a break first, or the entry would run on from its text.
      if (line.ending.empty()) out.append(newline);
      out.append(entry).append(newline);
    }
  }
  if (append_section) {
    if (!lines.empty() && lines.back().ending.empty() && !removed.back()) out.append(newline);
    out.append("[").append(section).append("]").append(newline);
    out.append(entry).append(newline);
  }
  return out;
}

// SPDX-License-Identifier: BSD-2-Clause
// The profile text functions on any text and any edit, against a model of what an edit means:
// the written value reads back, every other key reads as before, a second identical edit
// changes nothing, and a removed key or section reads as absent.
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/profile_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint8_t kind = in.U8();
  const std::string_view section = in.Field('\0');
  const std::string_view key_text = in.Field('\0');
  const std::string_view value_text = in.Field('\0');
  const std::string_view other_section = in.Field('\0');
  const std::string_view other_key = in.Field('\0');
  const std::string_view text(reinterpret_cast<const char*>(in.data), in.size);

  const std::optional<std::string_view> key =
      (kind & 1) ? std::optional<std::string_view>(key_text) : std::nullopt;
  const std::optional<std::string_view> value =
      (kind & 2) ? std::optional<std::string_view>(value_text) : std::nullopt;
  if (const auto v = FindProfileValue(text, other_section, other_key)) ParseProfileInt(*v);
  if (!IsWritableProfileEntry(section, key, value)) return 0;

  const std::string edited = EditProfileText(text, section, key, value);
  FUZZ_CHECK(EditProfileText(edited, section, key, value) == edited);
  if (key && value) {
    FUZZ_CHECK(FindProfileValue(edited, section, *key) == Trim(*value));
    // A value that is already there leaves the text byte for byte as it was.
    if (FindProfileValue(text, section, *key) == Trim(*value)) FUZZ_CHECK(edited == text);
  } else if (key) {
    FUZZ_CHECK(!FindProfileValue(edited, section, *key).has_value());
  } else {
    FUZZ_CHECK(!FindProfileValue(edited, section, other_key).has_value());
  }
  // Any other key reads as it did.
  const bool same_section = SameName(other_section, section);
  const bool touched = same_section && (!key || SameName(other_key, *key));
  if (!touched)
    FUZZ_CHECK(FindProfileValue(edited, other_section, other_key) ==
               FindProfileValue(text, other_section, other_key));
  return 0;
}

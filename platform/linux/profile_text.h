// SPDX-License-Identifier: BSD-2-Clause
// The text of a private-profile file: "[section]" lines, "key=value" lines, and everything else
// (comments starting with ';' or '#', blank lines, stray text), which reads as nothing and is
// kept as it is by every edit. Section and key names compare without regard to ASCII case, with
// spaces and tabs around names and values ignored; the first section of a name, and the first
// key of a name inside it, are the ones that count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The trimmed value of key in the first section named section; nothing when either is absent.
std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key);

// The leading decimal integer of a value, with an optional sign, saturated to the int range:
// "5" and "5abc" are 5, "-3" is -3; nothing when the value does not start with a number.
std::optional<int> ParseProfileInt(std::string_view value);

// Whether the names and value can be written without breaking the file's structure: a section
// name without ']' or line breaks, a key without '=' or line breaks that does not start like a
// section or a comment, a value without line breaks; names not empty once trimmed. A null key or
// value (nullopt) is always acceptable.
bool IsWritableProfileEntry(std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value);

// The text with one edit applied, every other line kept byte for byte and in order:
// - key and value: the first matching key line of the first matching section is replaced in
//   place; without one, "key=value" goes after the section's last non-blank line; without the
//   section, "[section]" and the key are appended at the end of the text.
// - key, no value: every line of key in the first matching section is removed.
// - no key: every section of that name is removed, header and lines up to the next section.
// A key line that already holds the value is kept as it is, so writing it again changes nothing.
// A line ends at "\r\n", "\n" or a lone "\r"; a replaced line keeps its own end, and new lines
// end like the file's first line ("\n" when no line has an end).
std::string EditProfileText(std::string_view text, std::string_view section,
                            std::optional<std::string_view> key,
                            std::optional<std::string_view> value);

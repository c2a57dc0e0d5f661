// SPDX-License-Identifier: BSD-2-Clause
// MultiByteToWideChar for the single-byte code pages we meet: the ANSI code page (CP_ACP) is
// taken as Latin-1, where every byte is the code point of the same number; Latin-1 (28591) and
// US-ASCII (20127) by number too. Other code pages are refused. The platform's length rules:
// source_length -1 means up to and including the terminator; destination_length 0 asks for the
// count needed; a destination too small gets nothing written and the answer 0.
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr UINT kLatin1 = 28591;
constexpr UINT kUsAscii = 20127;

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD /*flags*/, LPCSTR source, int source_length,
                        LPWSTR destination, int destination_length) {
  if (code_page != CP_ACP && code_page != kLatin1 && code_page != kUsAscii) return 0;
  if (source == nullptr || source_length == 0 || source_length < -1) return 0;
  if (destination_length < 0 || (destination_length > 0 && destination == nullptr)) return 0;
  std::size_t count = static_cast<std::size_t>(source_length);
  if (source_length == -1) {
    count = std::strlen(source) + 1;
    if (count > static_cast<std::size_t>(INT32_MAX)) return 0;
  }
  if (destination_length == 0) return static_cast<int>(count);
  if (count > static_cast<std::size_t>(destination_length)) return 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = static_cast<unsigned char>(source[i]);
    // US-ASCII has no characters above 0x7f; the platform puts '?' there.
    destination[i] = (code_page == kUsAscii && byte > 0x7f) ? u'?' : static_cast<WCHAR>(byte);
  }
  return static_cast<int>(count);
}

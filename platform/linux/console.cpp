// SPDX-License-Identifier: BSD-2-Clause
// The console stand-ins: standard error is the process's console. Both output handles name it;
// writes go straight to file descriptor 2, one write per message where the system allows, so
// lines from different threads do not interleave within a message.
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace {

constexpr DWORD kStdErrorHandle = static_cast<DWORD>(-12);
char console_tag;  // its address is the console's handle

HANDLE ConsoleHandle() {
  return &console_tag;
}

HANDLE InvalidHandle() {
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));
}

}  // namespace

// Standard error is always there, so there is nothing to create.
BOOL AllocConsole() {
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  if (which == STD_OUTPUT_HANDLE || which == kStdErrorHandle) return ConsoleHandle();
  return InvalidHandle();
}

// A terminal's size is the user's; a valid request is accepted and leaves it as it is.
BOOL SetConsoleScreenBufferSize(HANDLE console, COORD size) {
  return console == ConsoleHandle() && size.X > 0 && size.Y > 0 ? TRUE : FALSE;
}

BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, LPDWORD written,
                   LPVOID /*reserved*/) {
  if (written != nullptr) *written = 0;
  if (console != ConsoleHandle() || (text == nullptr && length > 0)) return FALSE;
  const char* next = static_cast<const char*>(text);
  DWORD left = length;
  while (left > 0) {
    const ssize_t put = write(STDERR_FILENO, next, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return FALSE;
    next += put;
    left -= static_cast<DWORD>(put);
    if (written != nullptr) *written += static_cast<DWORD>(put);
  }
  return TRUE;
}

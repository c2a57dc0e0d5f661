// SPDX-License-Identifier: BSD-2-Clause
// The diagnostic console log. The switch is read from the profile at the first call after the
// module is loaded and kept; the console is requested once, at the first message written. Each
// message is formatted into its own 2000-byte buffer by a bounded formatter: a longer message is
// cut, never written past the buffer. The switch and console flag are atomics, so simultaneous
// first calls are well defined; at worst both read the profile, and only one asks for a console.
#include "support/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "support/settings.h"

namespace {

constexpr int kUnread = -1;
std::atomic<int> log_switch{kUnread};
std::atomic<bool> console_requested{false};

constexpr SHORT kConsoleColumns = 80;
constexpr SHORT kConsoleRows = 50;

bool LogSwitchedOn() {
  int on = log_switch.load(std::memory_order_acquire);
  if (on == kUnread) {
    on = ReadSetting(kLog, 0) != 0 ? 1 : 0;
    log_switch.store(on, std::memory_order_release);
  }
  return on != 0;
}

}  // namespace

void LogPrintf(const char* format, ...) {
  if (!LogSwitchedOn()) return;
  char buffer[2000];
  va_list arguments;
  va_start(arguments, format);
  const int formatted = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (formatted < 0) return;
  buffer[sizeof buffer - 1] = '\0';  // some runtimes leave a cut message unterminated
  if (!console_requested.exchange(true)) {
    AllocConsole();  // fails when the process already has a console; that one is used
    SetConsoleScreenBufferSize(GetStdHandle(STD_OUTPUT_HANDLE),
                               COORD{kConsoleColumns, kConsoleRows});
  }
  DWORD written = 0;
  WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), buffer, static_cast<DWORD>(std::strlen(buffer)),
                &written, nullptr);
}

void ResetLogForTesting() {
  log_switch.store(kUnread);
  console_requested.store(false);
}

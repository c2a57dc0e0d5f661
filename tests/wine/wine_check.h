// SPDX-License-Identifier: BSD-2-Clause
// Checks for the Windows test programs run under Wine: a failed check prints where it failed;
// RunCase prints one line per case; the program exits with WineExitCode (0 when all passed).
#pragma once

#include <cstdio>

inline int& WineFailures() {
  static int failures = 0;
  return failures;
}

inline bool WineCheck(bool passed, const char* text, const char* file, int line) {
  if (!passed) {
    ++WineFailures();
    std::printf("  check failed: %s (%s:%d)\n", text, file, line);
  }
  return passed;
}

inline bool WineCheckEqual(long long actual, long long expected, const char* text, const char* file,
                           int line) {
  if (actual != expected) {
    ++WineFailures();
    std::printf("  check failed: %s: %lld, expected %lld (%s:%d)\n", text, actual, expected, file,
                line);
  }
  return actual == expected;
}

#define WINE_CHECK(condition) WineCheck((condition), #condition, __FILE__, __LINE__)
#define WINE_CHECK_EQ(actual, expected)                                                     \
  WineCheckEqual(static_cast<long long>(actual), static_cast<long long>(expected), #actual, \
                 __FILE__, __LINE__)

template <typename Body>
void RunCase(const char* name, Body body) {
  const int before = WineFailures();
  body();
  std::printf("%s %s\n", WineFailures() == before ? "ok  " : "FAIL", name);
  std::fflush(stdout);
}

inline int WineExitCode() {
  return WineFailures() == 0 ? 0 : 1;
}

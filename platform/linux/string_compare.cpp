// SPDX-License-Identifier: BSD-2-Clause
// lstrcmpiA: byte order with ASCII letters compared without regard to case; a null string sorts
// before every other string and equals another null. The answer is -1, 0 or 1.
#include "platform/platform.h"

namespace {

unsigned char FoldCase(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (;; ++a, ++b) {
    const unsigned char x = FoldCase(*a);
    const unsigned char y = FoldCase(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

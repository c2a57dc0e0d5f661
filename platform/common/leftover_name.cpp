// SPDX-License-Identifier: BSD-2-Clause
#include "platform/common/leftover_name.h"

// Parses the digits after the prefix by hand: with prefix "tmp-" the name "tmp-42-a" gives 42,
// while "tmp-42a", "tmp-" and numbers above 0x7fffffff give 0.
int LeftoverProcessId(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  long long pid = 0;
  std::size_t i = prefix.size();
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    pid = pid * 10 + (name[i] - '0');
    if (pid > 0x7fffffff) return 0;
  }
  if (i == prefix.size() || (i < name.size() && name[i] != '-')) return 0;
  return static_cast<int>(pid);
}

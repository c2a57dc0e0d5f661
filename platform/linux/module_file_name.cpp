// SPDX-License-Identifier: BSD-2-Clause
// GetModuleFileNameA for the executable. The platform's truncation rule: a name that does not
// fit is cut to size - 1 characters, terminated, and the answer is size, so a caller can tell.
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// The executable's path from /proc/self/exe; empty when it cannot be read.
std::string ExecutablePath() {
  std::string path(256, '\0');
  constexpr std::size_t kLongestPath = 1 << 16;
  while (path.size() <= kLongestPath) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
  return {};
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  // Only the executable has a name here; the codec's own module is linked into it.
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  const std::string path = ExecutablePath();
  if (path.empty()) return 0;
  if (path.size() < size) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(buffer, path.data(), size - 1);
  buffer[size - 1] = '\0';
  return size;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "platform/profile_redirect.h"

#include <windows.h>

namespace {

std::string WindowsFolderFile(const char* name) {
  char folder[MAX_PATH] = "";
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(folder) + "\\" + name;
}

}  // namespace

RedirectResult RedirectProfile(const std::vector<std::string>&, std::string*, std::string*) {
  return RedirectResult::kNotPossible;
}

void EndProfileRedirect() {}

bool ProfileFileExists(const char* name) {
  const std::string path = WindowsFolderFile(name);
  return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveProfileFile(const char* name) {
  const std::string path = WindowsFolderFile(name);
  if (!path.empty()) DeleteFileA(path.c_str());
}

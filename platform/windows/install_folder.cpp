// SPDX-License-Identifier: BSD-2-Clause
#include "platform/install_folder.h"

#include <windows.h>

namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ovidrax";

// InstallLocation of the uninstall entry in one registry view; empty when absent or not a
// plain string that fits.
std::string InstallLocation(REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE | view, &key) !=
      ERROR_SUCCESS)
    return {};
  char folder[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD size = MAX_PATH;  // one byte short of the buffer: the text is always terminated
  const LSTATUS read = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                                        reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  return folder;
}

}  // namespace

std::string InstalledFile(const char* name) {
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    std::string folder = InstallLocation(view);
    if (folder.empty()) continue;
    if (folder.back() != '\\') folder += '\\';
    std::string file = folder + name;
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return file;
  }
  return {};
}

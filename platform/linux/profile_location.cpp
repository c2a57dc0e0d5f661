// SPDX-License-Identifier: BSD-2-Clause
#include "platform/linux/profile_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Turns a profile file name into a folder and a name, and creates that folder on request.
// LocateProfile vets the name, then splits it at the last slash; only a bare name goes through
// ProfileFolder, which reads the environment on each call, so a changed variable counts from the
// next lookup.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// A file name of a folder's, or a path, that cannot step outside what it names.
bool IsSafeName(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control character
    // test; unsigned, UTF-8 names pass.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string ProfileFolder() {
  std::string base = AbsoluteVariable("XDG_CONFIG_HOME");
  if (base.empty()) {
    base = AbsoluteVariable("HOME");
    if (base.empty()) return {};
    base += "/.config";
  }
  return base + "/ovidrax";
}

bool LocateProfile(const char* file_name, ProfileLocation& location) {
  if (file_name == nullptr || !IsSafeName(file_name)) return false;
  const std::string_view name = file_name;
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) {
    location.folder = ProfileFolder();
    location.name = name;
    location.in_profile_folder = true;
  } else {
    if (name.front() != '/') return false;
    location.folder = name.substr(0, slash == 0 ? 1 : slash);  // "/name" lives in "/"
    location.name = name.substr(slash + 1);
    location.in_profile_folder = false;
  }
  // "/etc/" ends here with an empty name. The location is already overwritten by then, so it is
  // meaningful only after true.
  return !location.folder.empty() && !location.name.empty() && location.name.front() != '.';
}

bool EnsureProfileFolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // Make each missing component in turn, from the root down.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    // For "/a/b" this makes "/a", then "/a/b": the last find gives npos, and substr then takes the
    // whole string.
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

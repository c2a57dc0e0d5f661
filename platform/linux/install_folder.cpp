// SPDX-License-Identifier: BSD-2-Clause
#include "platform/install_folder.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/linux/install_folder_testing.h"

namespace {

// Builds the full path of a named file in the folder held here and returns it only when a regular
// file exists there; while the folder is empty, lookups return an empty string. The mutex covers
// just the folder string, so stat runs after it is released.
std::mutex folder_lock;
std::string install_folder;

}  // namespace

void SetInstallFolderForTesting(const std::string& folder) {
  const std::lock_guard<std::mutex> hold(folder_lock);
  install_folder = folder;
}

std::string InstalledFile(const char* name) {
  std::string file;
  {
    const std::lock_guard<std::mutex> hold(folder_lock);
    if (install_folder.empty()) return {};
    file = install_folder + '/' + name;
  }
  struct stat info {};
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return file;
}

// SPDX-License-Identifier: BSD-2-Clause
// Where a private-profile file lives. A bare file name is in the folder standing in for the
// Windows directory: $XDG_CONFIG_HOME/ovidrax (an absolute $XDG_CONFIG_HOME only), else
// $HOME/.config/ovidrax. A full path, as the platform allows, is used as is.
#pragma once

#include <string>

struct ProfileLocation {
  std::string folder;              // the file's folder, without a trailing slash
  std::string name;                // the file's name in it
  bool in_profile_folder = false;  // a bare name: the folder is made on the first write
  std::string Path() const { return folder + "/" + name; }
};

// The profile folder, or an empty string when neither variable names an absolute directory.
std::string ProfileFolder();

// Where file_name is; false when it is refused or the profile folder is unknown. Accepted: a bare
// name (no slash or backslash), or an absolute path; refused: anything with "..", a control
// character or a backslash, a file name starting with '.', relative paths with a slash.
bool LocateProfile(const char* file_name, ProfileLocation& location);

// Creates the folder and any missing parents (mode 0700). False when it cannot be made.
bool EnsureProfileFolder(const std::string& folder);

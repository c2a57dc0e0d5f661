// Where the private-profile files live: the folder standing in for the Windows directory,
// $XDG_CONFIG_HOME/ovidrax (an absolute $XDG_CONFIG_HOME only), else $HOME/.config/ovidrax.
#pragma once

#include <string>

// The folder, or an empty string when neither variable names an absolute directory.
std::string ProfileFolder();

// The full path of a profile file named by bare file name. Empty when the folder is unknown or
// the name is refused: empty, starting with '.', containing a slash, a backslash, ".." or a
// control character. Only bare names are accepted, so no name reaches outside the folder.
std::string ProfilePath(const char* file_name);

// Creates the folder and any missing parents (mode 0700). False when it cannot be made.
bool EnsureProfileFolder(const std::string& folder);

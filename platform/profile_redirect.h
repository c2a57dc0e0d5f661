// SPDX-License-Identifier: BSD-2-Clause
// Pointing this process's codec at a private copy of its profile files, for one run, where the
// platform lets a process do that.
//
// Linux: the codec's profile folder is ProfileFolder() ($XDG_CONFIG_HOME/ovidrax or
// ~/.config/ovidrax). A private folder "ovidrax-settings-<pid>-XXXXXX" in the temporary
// directory receives an "ovidrax" folder with copies of the named files, and XDG_CONFIG_HOME
// points at it until EndProfileRedirect. The name carries the process id, so a later run can
// tell a stale folder of a dead process from a live one.
// Windows: the codec reads the profile files in the Windows directory, which a process cannot
// redirect: kNotPossible, nothing done.
#pragma once

#include <string>
#include <vector>

inline constexpr char kPrivateProfilePrefix[] = "ovidrax-settings-";

enum class RedirectResult { kRedirected, kNotPossible, kFailed };

// On kRedirected *folder is the private profile folder (the copies are folder + "/" + name);
// on kFailed *error says why and nothing is left behind.
RedirectResult RedirectProfile(const std::vector<std::string>& files, std::string* folder,
                               std::string* error);
// Points the codec back at the user's folder and removes the private copy; safe to call more
// than once, and from exit paths.
void EndProfileRedirect();

// Where values are written into the codec's own files for a moment instead: whether a profile
// file (a bare name, in the folder the platform keeps them in) exists, and its removal, so that
// a file the moment made is gone again afterwards.
bool ProfileFileExists(const char* name);
void RemoveProfileFile(const char* name);

// SPDX-License-Identifier: BSD-2-Clause
// The files the setup program installs beside the codec (the documentation page, the licence,
// the settings program), found where it put them.
#pragma once

#include <string>

// The full name of the file `name` in the folder the setup program installed into, when that
// file is there; empty when nothing was installed, or not that file.
//   Windows: the folder is the InstallLocation of the uninstall entry "ovidrax" (the view of the
//            machine's own width, then the 32-bit view).
//   Elsewhere: no setup program installs the codec; the folder is the one a test set with
//              SetInstallFolderForTesting (platform/linux/install_folder_testing.h), none
//              otherwise.
std::string InstalledFile(const char* name);

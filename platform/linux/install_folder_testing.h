// SPDX-License-Identifier: BSD-2-Clause
// A testing hook for InstalledFile (platform/install_folder.h): the folder a setup program
// would have installed into. An empty folder stands for "not installed", the default.
#pragma once

#include <string>

void SetInstallFolderForTesting(const std::string& folder);

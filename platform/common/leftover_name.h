// SPDX-License-Identifier: BSD-2-Clause
// The names earlier runs leave: "<prefix><pid>" or "<prefix><pid>-<anything>".
#pragma once

#include <string>

// The process id in name after prefix; 0 when name is not such a name.
int LeftoverProcessId(const std::string& name, const std::string& prefix);

// SPDX-License-Identifier: BSD-2-Clause
#include "platform/paths.h"

const char kPathSeparator = '/';

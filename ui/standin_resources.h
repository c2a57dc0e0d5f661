// SPDX-License-Identifier: BSD-2-Clause
// The two dialog templates of ui/ovidrax.rc described in code, for platforms without resource
// sections (see platform/dialog_templates.h).
#pragma once

#include "platform/dialog_templates.h"

const StandinResources& DialogResources();

// SPDX-License-Identifier: BSD-2-Clause
// Dialog templates, and the module the dialogs load them from. On Windows the templates are
// resources of the module (the resource script compiled into the DLL); elsewhere there are no
// resource sections, and the same templates are described in code, in the records below, for the
// dialog stand-in (platform/linux/dialog_standin.h).
#pragma once

#include <cstddef>

#include "platform/platform.h"

enum class StandinControlKind { kCheckBox, kButton, kText };

struct StandinControl {
  int id;
  StandinControlKind kind;
  const char* text;
};

struct StandinDialogTemplate {
  int id;
  const char* caption;
  const StandinControl* controls;
  std::size_t control_count;
};

struct StandinResources {
  const StandinDialogTemplate* templates;
  std::size_t template_count;
};

// The module handle to give DialogBoxParamA: on Windows the module that holds this code, whose
// resources hold the templates (`described` is not needed there); elsewhere `described` itself,
// which must outlive the dialogs.
HINSTANCE DialogTemplateModule(const StandinResources& described);

// SPDX-License-Identifier: BSD-2-Clause
#include "platform/dialog_templates.h"

HINSTANCE DialogTemplateModule(const StandinResources& described) {
  // The stand-in only reads through the handle; it never writes.
  return reinterpret_cast<HINSTANCE>(const_cast<StandinResources*>(&described));
}

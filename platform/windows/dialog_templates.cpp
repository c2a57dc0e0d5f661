// SPDX-License-Identifier: BSD-2-Clause
#include "platform/dialog_templates.h"

HINSTANCE DialogTemplateModule(const StandinResources& /*described*/) {
  // The module this function is part of: the DLL when a host opens the dialogs, with the
  // templates among its resources.
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&DialogTemplateModule), &module);
  return module;
}

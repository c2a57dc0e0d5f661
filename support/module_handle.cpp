/*
 * Holds the module handle, null until SetModuleInstance stores one, and pins the module found by
 * PinModule's own address until process exit.
 */
#include "support/module_handle.h"

namespace {
HINSTANCE module_instance = nullptr;
}

HINSTANCE GetModuleInstance() {
  return module_instance;
}

void SetModuleInstance(HINSTANCE instance) {
  module_instance = instance;
}

bool PinModule() {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&PinModule), &module) != FALSE;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "platform/module_pin.h"

#include "platform/platform.h"

bool PinThisModule() {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&PinThisModule), &module) != FALSE;
}

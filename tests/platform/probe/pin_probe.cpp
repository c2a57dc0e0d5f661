// SPDX-License-Identifier: BSD-2-Clause
// A shared object that holds the pinning code, as the codec's module does: the module pin test
// loads it, has it pin itself (or not), unloads it and looks whether it is still there.
#include "platform/module_pin.h"

extern "C" __attribute__((visibility("default"))) int PinProbe(int pin) {
  return pin != 0 ? (PinThisModule() ? 1 : 0) : 1;
}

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

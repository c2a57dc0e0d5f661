// SPDX-License-Identifier: BSD-2-Clause
// Pinning the module that holds the code. Linked into the test program, that is the executable,
// which is never unloaded; built into a shared object (the probe), a pinned one stays loaded
// after its last unload, and one that is not pinned goes away (which shows the check can fail).
#include "platform/module_pin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Loads the probe, calls PinProbe(pin), unloads it; whether it is loaded afterwards.
bool StillLoadedAfterUnload(const char* path, int pin) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    return false;
  }
  auto* probe = reinterpret_cast<int (*)(int)>(dlsym(module, "PinProbe"));
  EXPECT_NE(probe, nullptr);
  if (probe != nullptr) {
    EXPECT_EQ(probe(pin), 1);
  }
  dlclose(module);
  void* again = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (again == nullptr) return false;
  dlclose(again);
  return true;
}

}  // namespace

TEST(ModulePin, TheExecutableIsAlwaysPinned) {
  EXPECT_TRUE(PinThisModule());
  EXPECT_TRUE(PinThisModule());  // again: nothing changes
}

TEST(ModulePin, APinnedSharedObjectStaysLoaded) {
  EXPECT_FALSE(StillLoadedAfterUnload(OVIDRAX_PIN_PROBE_UNPINNED, 0));
  EXPECT_TRUE(StillLoadedAfterUnload(OVIDRAX_PIN_PROBE, 1));
}

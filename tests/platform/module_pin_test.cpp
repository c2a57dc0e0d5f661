// Pinning the module that holds the code: linked into the test program, that is the executable,
// which is never unloaded.
#include "platform/module_pin.h"

#include <gtest/gtest.h>

TEST(ModulePin, TheExecutableIsAlwaysPinned) {
  EXPECT_TRUE(PinThisModule());
  EXPECT_TRUE(PinThisModule());  // again: nothing changes
}

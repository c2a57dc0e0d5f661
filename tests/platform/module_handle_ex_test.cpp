// Pinning the module that holds an address: the executable always; other forms are refused.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {
void InThisExecutable() {}
}  // namespace

TEST(ModuleHandleEx, PinsTheModuleHoldingAnAddressOnly) {
  const auto address = reinterpret_cast<LPCSTR>(&InThisExecutable);
  constexpr DWORD kPin = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_TRUE(GetModuleHandleExA(kPin, address, &module));
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(GetModuleHandleExA(kPin, nullptr, &module));
  int on_the_stack = 0;
  EXPECT_FALSE(GetModuleHandleExA(kPin, reinterpret_cast<LPCSTR>(&on_the_stack), &module));
}

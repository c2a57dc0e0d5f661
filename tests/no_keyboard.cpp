// SPDX-License-Identifier: BSD-2-Clause
// Linked into every test program: no test waits on the keyboard. Dialogs without a script get
// Escape even when the tests run on a terminal.
#include <gtest/gtest.h>

#include "platform/linux/dialog_standin.h"

namespace {

struct NoKeyboard : ::testing::Environment {
  void SetUp() override { SetDialogPromptAllowedForTesting(false); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new NoKeyboard);

}  // namespace

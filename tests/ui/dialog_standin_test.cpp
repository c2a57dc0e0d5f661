// SPDX-License-Identifier: BSD-2-Clause
// The dialog stand-in itself: results, check states and the handling of a procedure that will not
// close.
#include "platform/linux/dialog_standin.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"

namespace {

// Runs dialogs without a user: a test installs a script, then DialogBoxParamA shows the dialog to
// StubbornProc while the script clicks or closes it. The procedure logs what it receives in the
// shared `messages`, so a test can check the order of messages as well as the result. The script
// has to be set before DialogBoxParamA, which returns only when the dialog is over.
std::vector<UINT> messages;

// Ends with 7 on command 1, ignores everything else, including the close box and Cancel.
INT_PTR CALLBACK StubbornProc(HWND dialog, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  messages.push_back(message);
  if (message == WM_COMMAND && LOWORD(wparam) == 1) EndDialog(dialog, 7);
  return 0;
}

struct StandinTest : testing::Test {
  void SetUp() override { messages.clear(); }
  // Scripts may capture a test's locals by reference, so none may stay installed after the test
  // returns.
  void TearDown() override { SetDialogScriptForTesting({}); }
};

constexpr StandinControl kControls[] = {
    {10, StandinControlKind::kCheckBox, "&Ten"},
    {1, StandinControlKind::kButton, "OK"},
};
constexpr StandinDialogTemplate kTemplate[] = {{55, "Test", kControls, 1}};
constexpr StandinResources kResources{kTemplate, 1};
HINSTANCE Module() {
  // The module handle is the address of the resource table; const_cast is needed because
  // reinterpret_cast cannot drop const.
  return reinterpret_cast<HINSTANCE>(const_cast<StandinResources*>(&kResources));
}

TEST_F(StandinTest, ResultIsWhatEndDialogWasGiven) {
  SetDialogScriptForTesting([](HWND dialog) { ClickDialogButton(dialog, 1); });
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(9), nullptr, StubbornProc, 0), 7);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), WM_INITDIALOG);
}

TEST_F(StandinTest, ADialogThatWillNotCloseEndsWithMinusOne) {
  SetDialogScriptForTesting([](HWND dialog) { CloseDialog(dialog); });
  // The script closes once, yet the pair of messages arrives twice before the result is -1.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(9), nullptr, StubbornProc, 0), -1);
  // The close box reached the procedure as WM_CLOSE, then as the command IDCANCEL.
  EXPECT_EQ(messages,
            (std::vector<UINT>{WM_INITDIALOG, WM_CLOSE, WM_COMMAND, WM_CLOSE, WM_COMMAND}));
}

TEST_F(StandinTest, TemplateNamesTheCheckBoxes) {
  std::vector<BOOL> set;
  std::vector<UINT> states;
  SetDialogScriptForTesting([&](HWND dialog) {
    set.push_back(CheckDlgButton(dialog, 10, BST_CHECKED));
    set.push_back(CheckDlgButton(dialog, 11, BST_CHECKED));  // not in the template
    states.push_back(IsDlgButtonChecked(dialog, 10));
    states.push_back(IsDlgButtonChecked(dialog, 11));
    // A click toggles the box: 10 was checked above, so the third state read is unchecked.
    ClickDialogButton(dialog, 10);
    states.push_back(IsDlgButtonChecked(dialog, 10));
    ClickDialogButton(dialog, 1);
  });
  EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(55), nullptr, StubbornProc, 0), 7);
  EXPECT_EQ(set, (std::vector<BOOL>{TRUE, FALSE}));
  EXPECT_EQ(states, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}));
}

TEST_F(StandinTest, HandlesOfEndedDialogsAreRefused) {
  HWND kept = nullptr;
  SetDialogScriptForTesting([&](HWND dialog) {
    kept = dialog;
    ClickDialogButton(dialog, 1);
    ClickDialogButton(dialog, 1);  // after EndDialog: not sent again
  });
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(9), nullptr, StubbornProc, 0);
  EXPECT_EQ(messages, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND}));
  // The dialog is over, so its handle sets no box, reads as unchecked and cannot be ended again.
  EXPECT_EQ(CheckDlgButton(kept, 10, BST_CHECKED), FALSE);
  EXPECT_EQ(IsDlgButtonChecked(kept, 10), BST_UNCHECKED);
  EXPECT_EQ(EndDialog(kept, 0), FALSE);
  EXPECT_TRUE(DialogEnded(kept));
}

}  // namespace

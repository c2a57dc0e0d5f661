// SPDX-License-Identifier: BSD-2-Clause
// The configuration dialog (template 102) and the About box (template 101).
#pragma once

#include "platform/platform.h"

// Modal, with the host's parent window; both answer 0.
LRESULT ConfigDialog(HWND parent);
LRESULT AboutDialog(HWND parent);

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// SPDX-License-Identifier: BSD-2-Clause
// Modal dialogs without a window system. DialogBoxParamA makes an in-memory dialog record (the
// check states by id and whether EndDialog was called), runs the procedure with WM_INITDIALOG
// and then plays the user:
//   - a script set with SetDialogScriptForTesting, when there is one;
//   - otherwise, with standard input on a terminal and the prompt allowed (test programs turn
//     it off: a test never waits on the keyboard), a text prompt (on standard error) that lists
//     the check boxes and buttons by number: a box's number toggles it, a button's sends its
//     command; end of input acts as Escape;
//   - otherwise Escape: the command IDCANCEL, as the platform sends for Escape and the close box.
// A dialog that is still open when its user is done is closed as by the close box, and ends with
// -1 if its procedure ignores that too.
//
// Templates: there are no resource sections here, so a module handle passed to DialogBoxParamA
// points at a StandinResources record that describes the templates in code (or is null; see
// DialogTemplateModule in platform/dialog_templates.h). A
// template found there names the check boxes and buttons with their captions; without one, the
// check boxes are those the procedure set at WM_INITDIALOG, and the buttons OK and Cancel.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/dialog_templates.h"
#include "platform/linux/win_records.h"

// The "user" of every following dialog; an empty function restores the default.
using DialogScript = std::function<void(HWND dialog)>;
void SetDialogScriptForTesting(DialogScript script);
// Allows the keyboard prompt (the default) or not: without it an unscripted dialog gets Escape.
void SetDialogPromptAllowedForTesting(bool allowed);

// What a script (or the prompt) can do with an open dialog.
// A click on a check box toggles it, then sends WM_COMMAND with its id; on any other id it only
// sends the command. Does nothing once the dialog has ended.
void ClickDialogButton(HWND handle, int id);
// WM_CLOSE, then, unless the procedure handled it (answered non-zero), the command IDCANCEL: what
// the platform does for the title bar's close box and for Escape.
void CloseDialog(HWND handle);
bool DialogEnded(HWND handle);
// The template id the dialog was opened with (MAKEINTRESOURCEA), 0 for a named template.
int DialogTemplateId(HWND handle);

// SPDX-License-Identifier: BSD-2-Clause
// The in-memory dialog behind DialogBoxParamA, and its three kinds of user: a test script, a text
// prompt on a terminal, or nobody (Escape).
#include "platform/linux/dialog_standin.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

// Runs a modal dialog as a record on the stack of DialogBoxParamA, with the record's address as
// its window handle. The script or the prompt acts through ClickDialogButton and CloseDialog,
// which send messages to the dialog procedure, and the procedure answers through EndDialog and the
// check box calls. These look the handle up among the dialogs open on the calling thread, so it
// works only there and only while DialogBoxParamA runs. EndDialog just marks the record; the
// result is returned once the procedure and the user are done.
struct StandinDialog {
  const StandinDialogTemplate* dialog_template = nullptr;
  int template_id = 0;
  DLGPROC procedure = nullptr;
  // Check states by id, in the order the boxes became known.
  std::vector<std::pair<int, UINT>> checks;
  bool ended = false;
  INT_PTR result = 0;
};

std::atomic<bool> prompt_allowed{true};

DialogScript& Script() {
  static DialogScript script;
  return script;
}

// The dialogs open on this thread, innermost last: a handle is followed only when it is here.
thread_local std::vector<StandinDialog*> open_dialogs;

// Compares addresses only and never reads through the handle, so a null or unknown one gives null
// instead of a bad access.
StandinDialog* Find(HWND dialog) {
  auto* wanted = reinterpret_cast<StandinDialog*>(dialog);
  return std::find(open_dialogs.begin(), open_dialogs.end(), wanted) != open_dialogs.end()
             ? wanted
             : nullptr;
}

HWND Handle(StandinDialog& dialog) {
  return reinterpret_cast<HWND>(&dialog);
}

// An id travels as a small pointer value: 101 passed as a name gives 101, while the address of a
// real string lies above 0xffff and gives 0.
int TemplateId(LPCSTR name) {
  const auto value = reinterpret_cast<UINT_PTR>(name);
  return value != 0 && value <= 0xffff ? static_cast<int>(value) : 0;
}

const StandinDialogTemplate* FindTemplate(HINSTANCE instance, int id) {
  if (instance == nullptr || id == 0) return nullptr;
  const auto* resources = reinterpret_cast<const StandinResources*>(instance);
  for (std::size_t i = 0; i < resources->template_count; ++i)
    if (resources->templates[i].id == id) return &resources->templates[i];
  return nullptr;
}

// The pointer leads into the vector, so it holds only until a box is added, which CheckDlgButton
// may do from within any message; use it before the next Send.
UINT* CheckState(StandinDialog& dialog, int id) {
  for (auto& [box, state] : dialog.checks)
    if (box == id) return &state;
  return nullptr;
}

INT_PTR Send(StandinDialog& dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return dialog.procedure(Handle(dialog), message, wparam, lparam);
}

// One entry of the prompt: a check box to toggle or a button to press.
struct Choice {
  int id;
  bool check_box;
  std::string text;
};

std::string WithoutMnemonic(const char* text) {
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    // An ampersand is dropped unless another follows: "&Save" becomes "Save", and "A && B" loses
    // the second one and becomes "A & B".
    if (*c == '&' && c[1] != '&') continue;
    shown += *c;
  }
  return shown;
}

std::vector<Choice> Choices(const StandinDialog& dialog) {
  std::vector<Choice> choices;
  if (const StandinDialogTemplate* t = dialog.dialog_template) {
    for (std::size_t i = 0; i < t->control_count; ++i) {
      const StandinControl& c = t->controls[i];
      if (c.kind == StandinControlKind::kText) continue;
      choices.push_back({c.id, c.kind == StandinControlKind::kCheckBox, WithoutMnemonic(c.text)});
    }
    return choices;
  }
  for (const auto& [box, state] : dialog.checks)
    choices.push_back({box, true, "check box " + std::to_string(box)});
  choices.push_back({IDOK, false, "OK"});
  choices.push_back({IDCANCEL, false, "Cancel"});
  return choices;
}

void RunPrompt(StandinDialog& dialog) {
  const std::vector<Choice> choices = Choices(dialog);
  const char* caption =
      dialog.dialog_template != nullptr ? dialog.dialog_template->caption : "Dialog";
  char line[64];
  while (!dialog.ended) {
    std::fprintf(stderr, "\n%s\n", caption);
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const Choice& c = choices[i];
      if (c.check_box) {
        const UINT* state = CheckState(dialog, c.id);
        const bool checked = state != nullptr && *state == BST_CHECKED;
        std::fprintf(stderr, "  %2zu) [%c] %s\n", i + 1, checked ? 'x' : ' ', c.text.c_str());
      } else {
        std::fprintf(stderr, "  %2zu) %s\n", i + 1, c.text.c_str());
      }
    }
    std::fprintf(stderr, "Number to toggle a box or press a button (end of input: Escape): ");
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
      std::fprintf(stderr, "\n");
      CloseDialog(Handle(dialog));
      return;
    }
    char* end = nullptr;
    const long number = std::strtol(line, &end, 10);
    // Numbers shown start at 1, so 2 picks choices[1]; text without a number, or one out of range,
    // brings the list up again.
    if (end == line || number < 1 || static_cast<std::size_t>(number) > choices.size()) continue;
    ClickDialogButton(Handle(dialog), choices[static_cast<std::size_t>(number) - 1].id);
  }
}

}  // namespace

void SetDialogScriptForTesting(DialogScript script) {
  Script() = std::move(script);
}

void SetDialogPromptAllowedForTesting(bool allowed) {
  prompt_allowed = allowed;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND /*parent*/,
                        DLGPROC procedure, LPARAM init_param) {
  if (procedure == nullptr) return -1;
  StandinDialog dialog;
  dialog.template_id = TemplateId(template_name);
  dialog.dialog_template = FindTemplate(instance, dialog.template_id);
  dialog.procedure = procedure;
  // Boxes are entered before WM_INITDIALOG, as CheckDlgButton refuses ids the template does not
  // name.
  if (const StandinDialogTemplate* t = dialog.dialog_template) {
    for (std::size_t i = 0; i < t->control_count; ++i)
      if (t->controls[i].kind == StandinControlKind::kCheckBox)
        dialog.checks.emplace_back(t->controls[i].id, BST_UNCHECKED);
  }
  // Must come before the first message, as the procedure's calls on the handle fail until it is
  // listed.
  open_dialogs.push_back(&dialog);

  Send(dialog, WM_INITDIALOG, 0, init_param);
  if (!dialog.ended) {
    // A copy: the script may replace the script while it runs.
    const DialogScript script = Script();
    if (script) {
      script(Handle(dialog));
    } else if (prompt_allowed && isatty(STDIN_FILENO)) {
      RunPrompt(dialog);
    } else {
      CloseDialog(Handle(dialog));
    }
  }
  if (!dialog.ended) CloseDialog(Handle(dialog));
  if (!dialog.ended) {
    dialog.ended = true;
    dialog.result = -1;
  }
  // A dialog opened from this one's procedure or script has returned by now, so the last entry is
  // this dialog.
  open_dialogs.pop_back();
  return dialog.result;
}

BOOL EndDialog(HWND handle, INT_PTR result) {
  StandinDialog* dialog = Find(handle);
  if (dialog == nullptr) return FALSE;
  // The first result stays: a second EndDialog also returns TRUE but changes nothing.
  if (!dialog->ended) {
    dialog->ended = true;
    dialog->result = result;
  }
  return TRUE;
}

BOOL CheckDlgButton(HWND handle, int id, UINT check) {
  StandinDialog* dialog = Find(handle);
  if (dialog == nullptr) return FALSE;
  if (UINT* state = CheckState(*dialog, id)) {
    *state = check;
    return TRUE;
  }
  // A template names every box; without one, a box exists once the procedure sets it.
  if (dialog->dialog_template != nullptr) return FALSE;
  dialog->checks.emplace_back(id, check);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND handle, int id) {
  StandinDialog* dialog = Find(handle);
  if (dialog == nullptr) return BST_UNCHECKED;
  const UINT* state = CheckState(*dialog, id);
  return state != nullptr ? *state : BST_UNCHECKED;
}

void ClickDialogButton(HWND handle, int id) {
  StandinDialog* dialog = Find(handle);
  if (dialog == nullptr || dialog->ended) return;
  // The box is toggled before the command goes out, so the procedure already reads the new state;
  // a state other than BST_CHECKED, the indeterminate one included, becomes checked.
  if (UINT* state = CheckState(*dialog, id))
    *state = *state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  // BN_CLICKED is 0: the command's high word.
  Send(*dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)), 0);
}

void CloseDialog(HWND handle) {
  StandinDialog* dialog = Find(handle);
  if (dialog == nullptr || dialog->ended) return;
  // The procedure may call EndDialog on WM_CLOSE and still answer 0, so the mark is checked too
  // before IDCANCEL is sent.
  if (Send(*dialog, WM_CLOSE, 0, 0) != 0 || dialog->ended) return;
  Send(*dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0);
}

// An unknown handle counts as ended, so a script that loops until the end does not loop on it for
// ever.
bool DialogEnded(HWND handle) {
  const StandinDialog* dialog = Find(handle);
  return dialog == nullptr || dialog->ended;
}

int DialogTemplateId(HWND handle) {
  const StandinDialog* dialog = Find(handle);
  return dialog != nullptr ? dialog->template_id : 0;
}

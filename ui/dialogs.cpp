// SPDX-License-Identifier: BSD-2-Clause
// The configuration dialog edits the five profile switches; the About box shows the credits.
// Both open the project's two links.
#include "ui/dialogs.h"

#include <string>

#include "platform/dialog_templates.h"
#include "support/settings.h"
#include "ui/project_links.h"
#include "ui/resource_ids.h"
#include "ui/standin_resources.h"

namespace {

struct CheckBoxSetting {
  int id;
  const Setting* setting;
};

// In the order the dialog reads them at initialisation and writes them on OK.
constexpr CheckBoxSetting kCheckBoxes[] = {
    {IDC_COMPRESS_AS_YUY2, &kCompressAsYuy2},
    {IDC_RGB_OUTPUT, &kRgbOutput},
    {IDC_LOG, &kLog},
    {IDC_MOTION, &kMotion},
    {IDC_ENSURE, &kEnsure},
};

// The module that holds the templates: the DLL with ui/ovidrax.rc compiled in, or, outside
// Windows, the same templates described in code.
HINSTANCE TemplateModule() {
  return DialogTemplateModule(DialogResources());
}

// Nothing to open (the documentation is not installed): the button does nothing.
void OpenLink(const std::string& link) {
  if (link.empty()) return;
  ShellExecuteA(nullptr, nullptr, link.c_str(), nullptr, nullptr, SW_SHOW);
}

void LoadCheckBoxes(HWND dialog) {
  for (const CheckBoxSetting& box : kCheckBoxes)
    CheckDlgButton(dialog, box.id, ReadSetting(*box.setting, 0) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void StoreCheckBoxes(HWND dialog) {
  for (const CheckBoxSetting& box : kCheckBoxes) {
    const bool checked = IsDlgButtonChecked(dialog, box.id) == BST_CHECKED;
    // An unchecked rgboutput is removed, so the host-dependent default applies again.
    const char* unchecked = box.setting == &kRgbOutput ? nullptr : "0";
    WriteSetting(*box.setting, checked ? "1" : unchecked);
  }
}

}  // namespace

LRESULT ConfigDialog(HWND parent) {
  DialogBoxParamA(TemplateModule(), MAKEINTRESOURCEA(IDD_CONFIG), parent, ConfigDialogProc, 0);
  return 0;
}

LRESULT AboutDialog(HWND parent) {
  DialogBoxParamA(TemplateModule(), MAKEINTRESOURCEA(IDD_ABOUT), parent, AboutDialogProc, 0);
  return 0;
}

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      LoadCheckBoxes(dialog);
      return 0;  // no initial keyboard focus
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          StoreCheckBoxes(dialog);
          EndDialog(dialog, 0);
          return 0;
        case IDCANCEL:  // also Escape and the close box
          EndDialog(dialog, 0);
          return 0;
        default:
          return AboutDialogProc(dialog, message, wparam, lparam);
      }
    default:
      return 0;
  }
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  if (message != WM_COMMAND) return 0;
  switch (LOWORD(wparam)) {
    case IDOK:
    case IDCANCEL:  // Escape and the close box close the About box too
      EndDialog(dialog, 0);
      break;
    case IDC_HOME_PAGE:
      OpenLink(HomePageLink());
      break;
    case IDC_EMAIL:
      OpenLink(AuthorMailLink());
      break;
    default:
      break;
  }
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// Templates 101 and 102 for the dialog stand-in: the controls of ui/ovidrax.rc in template order,
// with their ids and texts (positions have no meaning without a window system).
#include "ui/standin_resources.h"

#include <iterator>

#include "ui/dialog_texts.h"
#include "ui/resource_ids.h"

namespace {

using Kind = StandinControlKind;

// Static texts carry id -1 because no dialog code addresses them. The two link buttons have the
// same ids in both templates, since ConfigDialogProc passes commands it does not handle on to
// AboutDialogProc.
constexpr StandinControl kAboutControls[] = {
    {IDOK, Kind::kButton, TEXT_OK},
    {-1, Kind::kText, TEXT_ABOUT_CREDITS},
    {IDC_EMAIL, Kind::kButton, TEXT_EMAIL},
    {IDC_HOME_PAGE, Kind::kButton, TEXT_HOME_PAGE},
};

// Each check box id here also stands in kCheckBoxes in ui/dialogs.cpp, which loads and stores the
// boxes by id, so the two orders may differ.
constexpr StandinControl kConfigControls[] = {
    {IDC_RGB_OUTPUT, Kind::kCheckBox, TEXT_RGB_OUTPUT},
    {IDC_COMPRESS_AS_YUY2, Kind::kCheckBox, TEXT_COMPRESS_AS_YUY2},
    {IDC_LOG, Kind::kCheckBox, TEXT_LOG},
    {IDC_EMAIL, Kind::kButton, TEXT_EMAIL},
    {IDC_HOME_PAGE, Kind::kButton, TEXT_HOME_PAGE},
    {IDOK, Kind::kButton, TEXT_OK},
    {IDCANCEL, Kind::kButton, TEXT_CANCEL},
    {-1, Kind::kText, TEXT_LOG_NOTE},
    {IDC_MOTION, Kind::kCheckBox, TEXT_MOTION},
    {-1, Kind::kText, TEXT_MOTION_NOTE},
    {IDC_ENSURE, Kind::kCheckBox, TEXT_ENSURE},
    {-1, Kind::kText, TEXT_ENSURE_NOTE},
};

// std::size takes the counts from the arrays, here 4 and 12, so adding a control needs no other
// edit here.
constexpr StandinDialogTemplate kTemplates[] = {
    {IDD_ABOUT, TEXT_ABOUT_CAPTION, kAboutControls, std::size(kAboutControls)},
    {IDD_CONFIG, TEXT_CONFIG_CAPTION, kConfigControls, std::size(kConfigControls)},
};

constexpr StandinResources kResources{kTemplates, std::size(kTemplates)};

}  // namespace

// The result refers to a compile-time constant, so it stays valid for the whole run and the caller
// frees nothing.
const StandinResources& DialogResources() {
  return kResources;
}

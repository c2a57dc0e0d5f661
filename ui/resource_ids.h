// SPDX-License-Identifier: BSD-2-Clause
// Ids shared by the dialog code and the resource script (ui/ovidrax.rc). Plain #defines, so the
// resource compiler reads this file too.
#pragma once

// Dialog templates.
#define IDD_ABOUT 101
#define IDD_CONFIG 102

// Buttons shared by both dialogs.
#define IDC_HOME_PAGE 1000
#define IDC_EMAIL 1001

// Check boxes of the configuration dialog, one per profile switch.
#define IDC_COMPRESS_AS_YUY2 1002
#define IDC_RGB_OUTPUT 1003
#define IDC_LOG 1004
#define IDC_MOTION 1007
#define IDC_ENSURE 1008

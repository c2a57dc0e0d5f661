// SPDX-License-Identifier: BSD-2-Clause
// Texts of the two dialogs, shared by the resource script (ui/ovidrax.rc) and the templates the
// Linux build describes in code (ui/standin_resources.cpp). Plain #defines, so the resource
// compiler reads this file too.
#pragma once

#include "ovidrax_version.h"

// Name and version, from the project's version: the About box's caption and first line, and the
// driver's description.
#define TEXT_NAME_AND_VERSION OVIDRAX_NAME_AND_VERSION

#define TEXT_ABOUT_CAPTION TEXT_NAME_AND_VERSION
#define TEXT_CONFIG_CAPTION "ovidrax configuration dialog"

#define TEXT_OK "OK"
#define TEXT_CANCEL "Cancel"
#define TEXT_EMAIL "Email author"
#define TEXT_HOME_PAGE "Visit home page"

// Three centred lines: name and version, then the copyright and the licence (LICENSE).
#define TEXT_CREDITS \
  ",\n(C) " OVIDRAX_COPYRIGHT_YEARS " the ovidrax authors,\nunder the BSD-2-Clause licence."
#define TEXT_ABOUT_CREDITS TEXT_NAME_AND_VERSION TEXT_CREDITS

#define TEXT_COMPRESS_AS_YUY2 "Store RGB as &YUY2"
#define TEXT_RGB_OUTPUT "&Always suggest RGB format for output"
#define TEXT_LOG "Enable console-window logging (useful for debugging)"
#define TEXT_LOG_NOTE                                                                     \
  "If ovidrax doesn't seem to work in a specific application, enabling this option will " \
  "often help.  Please inform me of all such problems, even if this option seems to fix " \
  "them."
#define TEXT_MOTION "Enable Motion"
#define TEXT_MOTION_NOTE "This option enables the interframe compression method."
#define TEXT_ENSURE "Ensure Motion"
#define TEXT_ENSURE_NOTE                                                                     \
  "This option ensures that the motion compression only works if the compression ration is " \
  "better."

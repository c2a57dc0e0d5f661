// Outside Windows there is no resource section: the two dialog templates are described in code
// for the dialog stand-in (platform/linux/dialog_standin.h). The module handle points at this
// record, as the real one points at the module with ui/ovidrax.rc compiled in.
#pragma once

#ifndef _WIN32
#include "platform/linux/dialog_standin.h"

const StandinResources& DialogResources();
// DialogResources as the module handle the dialogs are given.
HINSTANCE DialogResourcesModule();
#endif

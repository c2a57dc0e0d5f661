// SPDX-License-Identifier: BSD-2-Clause
// DefDriverProc: the answers the platform gives to installable-driver messages a driver leaves
// to it. Load, free, enable, disable, install and remove succeed (1; for install and remove that
// is "done, no restart needed"); everything else, configuration included, is 0: not handled.
#include "platform/platform.h"

LRESULT DefDriverProc(DWORD_PTR /*driver_id*/, HDRVR /*driver*/, UINT message, LPARAM /*lparam1*/,
                      LPARAM /*lparam2*/) {
  switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_INSTALL:
    case DRV_REMOVE:
      return 1;
    default:
      return 0;
  }
}

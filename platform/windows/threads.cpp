// SPDX-License-Identifier: BSD-2-Clause
#include "platform/threads.h"

#include "platform/platform.h"

void YieldToOtherThreads() {
  SwitchToThread();
}

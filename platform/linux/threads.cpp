// SPDX-License-Identifier: BSD-2-Clause
#include "platform/threads.h"

#include <sched.h>

// Gives up the processor through sched_yield and ignores its result.
void YieldToOtherThreads() {
  sched_yield();
}

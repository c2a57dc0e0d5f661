/*
 * Gives up the processor through sched_yield and ignores its result.
 */
#include "platform/threads.h"

#include <sched.h>

void YieldToOtherThreads() {
  sched_yield();
}

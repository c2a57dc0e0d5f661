/*
 * Yields through SwitchToThread, which returns at once if no thread is ready.
 */
#include "platform/threads.h"

#include "platform/platform.h"

void YieldToOtherThreads() {
  SwitchToThread();
}

// SPDX-License-Identifier: BSD-2-Clause
// Threads: giving up the rest of the time slice while waiting on another thread.
#pragma once

// Lets other threads run before the caller goes on (sched_yield, SwitchToThread).
void YieldToOtherThreads();

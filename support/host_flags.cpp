// SPDX-License-Identifier: BSD-2-Clause
// The host-dependent flag word. It reads -1 until the first call works it out. A second thread
// arriving while that runs waits for the answer instead of seeing a provisional 0; a call nested
// inside the computation on the same thread gets the 0 stored before the name is looked up, as
// does every caller when the name cannot be had. Atomics alone serve: the work is done once per
// process, and the nested call must not wait for itself.
#include "support/host_flags.h"

#include <atomic>
#include <cstring>

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "support/log.h"

namespace {

enum ComputeState : int { kNotStarted, kComputing, kDone };

std::atomic<int> state{kNotStarted};
int host_flags = -1;  // written by the computing thread, read once kDone is seen
thread_local bool computing_here = false;

struct KnownHost {
  const char* name;
  int flags;
};

constexpr KnownHost kKnownHosts[] = {
    {"premiere.exe", kHostSuggestsRgb},
    {"veditor.exe", kHostSuggestsRgb},
    {"afterfx.exe", kHostAcceptsRgb32},
};

void ComputeHostFlags() {
  host_flags = 0;
  char path[260];
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return;
  path[sizeof path - 1] = '\0';
  const char* separator = std::strrchr(path, kPathSeparator);
  const char* name = separator != nullptr ? separator + 1 : path;
  LogPrintf("App name is %s; ", name);
  for (const KnownHost& host : kKnownHosts) {
    if (lstrcmpiA(name, host.name) == 0) {
      host_flags = host.flags;
      break;
    }
  }
  LogPrintf("flags=%d\n", host_flags);
}

}  // namespace

int GetHostFlags() {
  if (state.load(std::memory_order_acquire) == kDone || computing_here) return host_flags;
  int expected = kNotStarted;
  if (state.compare_exchange_strong(expected, kComputing, std::memory_order_acq_rel)) {
    computing_here = true;
    ComputeHostFlags();
    computing_here = false;
    state.store(kDone, std::memory_order_release);
    return host_flags;
  }
  while (state.load(std::memory_order_acquire) != kDone) YieldToOtherThreads();
  return host_flags;
}

void ResetHostFlagsForTesting() {
  host_flags = -1;
  state.store(kNotStarted, std::memory_order_release);
}

void SetHostFlagsForTesting(int flags) {
  host_flags = flags;
  state.store(kDone, std::memory_order_release);
}

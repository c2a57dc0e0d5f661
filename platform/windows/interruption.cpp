// SPDX-License-Identifier: BSD-2-Clause
// Interruption on Windows: the C runtime runs the handler on a thread of its own, so storing the
// flag is all the first Ctrl-C does; the second removes prepared paths and exits. A read waiting
// on a console or pipe is not cut short: the run stops after it.
#include "platform/interruption.h"

#include <direct.h>
#include <io.h>
#include <stdlib.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/common/abort_removals.h"

namespace {

// A lock-free atomic: the handler's thread stores it, the run's threads read it.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> stop_signal{0};

extern "C" void OnStop(int signal_number) {
  if (stop_signal.load() != 0) {
    ForEachAbortRemoval([](const char* path) {
      if (_unlink(path) != 0) _rmdir(path);
    });
    _exit(128 + signal_number);
  }
  stop_signal.store(signal_number);
  std::signal(signal_number, OnStop);  // the runtime resets the handler before calling it
}

}  // namespace

void InstallInterruptHandling() {
  std::signal(SIGINT, OnStop);
  std::signal(SIGTERM, OnStop);
}

int StopSignal() {
  return stop_signal.load();
}

void BeginBlockingRead() {}
void EndBlockingRead() {}

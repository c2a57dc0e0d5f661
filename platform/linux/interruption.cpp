// SPDX-License-Identifier: BSD-2-Clause
// Interruption on Linux: signal handlers that only store flags, wake the reading thread and, on
// the second signal, unlink prepared paths and exit. Everything they touch is prepared in advance.
#include "platform/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/common/abort_removals.h"

namespace {

// Lock-free atomics: safe to touch in a handler, and read by the run's other threads (a
// volatile flag is only for the thread the handler interrupts).
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> stop_signal{0};
std::atomic<int> reader_known{0};
pthread_t reader;  // published by reader_known

constexpr int kWakeSignal = SIGUSR1;

void RemoveOne(const char* path) {
  if (unlink(path) != 0 && (errno == EISDIR || errno == EPERM)) rmdir(path);
}

extern "C" void OnWake(int) {}

extern "C" void OnStop(int signal_number) {
  const int saved_errno = errno;
  if (stop_signal.load() != 0) {
    ForEachAbortRemoval(RemoveOne);
    _exit(128 + signal_number);
  }
  stop_signal.store(signal_number);
  // Wake the reader from a read that waits on a pipe; the read fails with EINTR.
  if (reader_known.load(std::memory_order_acquire) != 0 && !pthread_equal(pthread_self(), reader))
    pthread_kill(reader, kWakeSignal);
  errno = saved_errno;
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns on a stop
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallInterruptHandling() {
  Install(SIGINT, OnStop);
  Install(SIGTERM, OnStop);
  Install(kWakeSignal, OnWake);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as a failed write (EPIPE), ended quietly
}

int StopSignal() {
  return stop_signal.load();
}

void BeginBlockingRead() {
  reader = pthread_self();
  reader_known.store(1, std::memory_order_release);
}

void EndBlockingRead() {
  reader_known.store(0, std::memory_order_release);
}

// SPDX-License-Identifier: BSD-2-Clause
#include "driver/instance_registry.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace {

// Hosts may drive different instances from different threads. The lock is held only while the
// short list is searched or changed, never while a closed instance's buffers are freed, so a plain
// spin lock serves.
std::atomic_flag registry_busy = ATOMIC_FLAG_INIT;

struct RegistryLock {
  RegistryLock() {
    while (registry_busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~RegistryLock() { registry_busy.clear(std::memory_order_release); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
};
std::vector<CodecInstance*>& LiveInstances() {
  static std::vector<CodecInstance*> live;
  return live;
}

}  // namespace

CodecInstance* OpenInstance() {
  CodecInstance* instance = new (std::nothrow) CodecInstance();
  if (instance == nullptr) return nullptr;
  const RegistryLock lock;
  try {
    LiveInstances().push_back(instance);
  } catch (const std::bad_alloc&) {
    delete instance;
    return nullptr;
  }
  return instance;
}

CodecInstance* FindInstance(DWORD_PTR driver_id) {
  if (driver_id == 0) return nullptr;
  const RegistryLock lock;
  const std::vector<CodecInstance*>& live = LiveInstances();
  auto* wanted = reinterpret_cast<CodecInstance*>(driver_id);
  return std::find(live.begin(), live.end(), wanted) != live.end() ? wanted : nullptr;
}

bool CloseInstance(DWORD_PTR driver_id) {
  if (driver_id == 0) return false;
  auto* wanted = reinterpret_cast<CodecInstance*>(driver_id);
  {
    const RegistryLock lock;
    std::vector<CodecInstance*>& live = LiveInstances();
    auto found = std::find(live.begin(), live.end(), wanted);
    if (found == live.end()) return false;
    live.erase(found);
  }
  // Unregistered, the instance is this call's alone: its buffers are freed without the lock.
  delete wanted;
  return true;
}

bool AnyInstanceOpen() {
  const RegistryLock lock;
  return !LiveInstances().empty();
}

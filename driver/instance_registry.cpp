#include "driver/instance_registry.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Hosts may drive different instances from different threads.
std::mutex registry_mutex;
std::vector<CodecInstance*>& LiveInstances() {
  static std::vector<CodecInstance*> live;
  return live;
}

}  // namespace

CodecInstance* OpenInstance() {
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::vector<CodecInstance*>& live = LiveInstances();
  CodecInstance* instance = new (std::nothrow) CodecInstance();
  if (instance == nullptr) return nullptr;
  try {
    live.push_back(instance);
  } catch (const std::bad_alloc&) {
    delete instance;
    return nullptr;
  }
  return instance;
}

CodecInstance* FindInstance(DWORD_PTR driver_id) {
  if (driver_id == 0) return nullptr;
  std::lock_guard<std::mutex> lock(registry_mutex);
  const std::vector<CodecInstance*>& live = LiveInstances();
  auto* wanted = reinterpret_cast<CodecInstance*>(driver_id);
  return std::find(live.begin(), live.end(), wanted) != live.end() ? wanted : nullptr;
}

bool CloseInstance(DWORD_PTR driver_id) {
  if (driver_id == 0) return false;
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::vector<CodecInstance*>& live = LiveInstances();
  auto* wanted = reinterpret_cast<CodecInstance*>(driver_id);
  auto found = std::find(live.begin(), live.end(), wanted);
  if (found == live.end()) return false;
  live.erase(found);
  delete wanted;
  return true;
}

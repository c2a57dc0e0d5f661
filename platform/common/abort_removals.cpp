// SPDX-License-Identifier: BSD-2-Clause
#include "platform/common/abort_removals.h"

#include <atomic>
#include <cstring>

#include "platform/interruption.h"

namespace {

// Keeps the paths in static arrays and moves each slot through atomic states, so a signal handler
// can walk them without locks or allocation.
constexpr int kSlots = 16;
constexpr std::size_t kLongestPath = 4096;

// A slot is 0 (free), 1 (being written) or 2 (ready for the handler).
std::atomic<int> slot_state[kSlots];
char slot_path[kSlots][kLongestPath];

}  // namespace

int RegisterAbortRemoval(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    // State 1 claims the slot yet keeps the walk off it until the whole path, with its ending
    // null, is copied.
    if (!slot_state[i].compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slot_path[i], path.c_str(), path.size() + 1);
    slot_state[i].store(2);
    return i;
  }
  return -1;
}

void UnregisterAbortRemoval(int slot) {
  if (slot >= 0 && slot < kSlots) slot_state[slot].store(0);
}

void ForEachAbortRemoval(void (*remove)(const char* path)) {
  for (int i = 0; i < kSlots; ++i)
    if (slot_state[i].load() == 2) remove(slot_path[i]);
}

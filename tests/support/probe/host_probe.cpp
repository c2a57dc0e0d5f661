// SPDX-License-Identifier: BSD-2-Clause
// Runs host detection inside a program of its own, so tests can copy it under a host's name.
// Prints the answers of GetHostFlags on standard output, space-separated: two calls one after
// the other, or with "threads" the first calls of several threads started together.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "support/host_flags.h"

int main(int argc, char** argv) {
  std::vector<int> answers;
  if (argc > 1 && std::strcmp(argv[1], "threads") == 0) {
    constexpr int kThreads = 8;
    answers.assign(kThreads, -2);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&answers, &waiting, i] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        answers[static_cast<std::size_t>(i)] = GetHostFlags();
      });
    }
    for (std::thread& thread : threads) thread.join();
  } else {
    answers.push_back(GetHostFlags());
    answers.push_back(GetHostFlags());
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    std::printf(i == 0 ? "%d" : " %d", answers[i]);
  }
  std::printf("\n");
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// Stops and aborts, in a child process of their own: the first signal only records the stop,
// the second removes the registered paths (and nothing else) and exits with 128 + the signal.
#include "platform/interruption.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(Interruption, TheFirstSignalStopsTheSecondRemovesWhatWasRegisteredAndExits) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ovidrax_abort_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  for (const char* name : {"registered", "unregistered", "kept"}) std::ofstream(dir / name) << "x";
  std::filesystem::create_directory(dir / "folder");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallInterruptHandling();
    const int dropped = RegisterAbortRemoval((dir / "unregistered").string());
    if (RegisterAbortRemoval((dir / "registered").string()) < 0 ||
        RegisterAbortRemoval((dir / "folder").string()) < 0 || dropped < 0)
      _exit(10);
    UnregisterAbortRemoval(dropped);
    if (StopSignal() != 0) _exit(11);
    raise(SIGTERM);
    if (StopSignal() != SIGTERM) _exit(12);
    if (!std::filesystem::exists(dir / "registered")) _exit(13);  // a stop removes nothing
    raise(SIGINT);
    _exit(14);  // not reached: the second signal ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_FALSE(std::filesystem::exists(dir / "registered"));
  EXPECT_FALSE(std::filesystem::exists(dir / "folder"));
  EXPECT_TRUE(std::filesystem::exists(dir / "unregistered"));
  EXPECT_TRUE(std::filesystem::exists(dir / "kept"));
  std::filesystem::remove_all(dir);
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
#include "support/host_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/log.h"
#include "support/settings.h"
#include "tests/platform/profile_test_folder.h"

// Tests host detection mostly in child processes, because the answer depends on the executable's
// name and is kept after the first call. RunProbeAs copies the probe program under a chosen name,
// runs it and returns what it wrote to both streams. ProfileTestFolder provides the place for the
// copy and the log setting, which the child finds because it is given this environ. The last test
// calls GetHostFlags in the test program itself and therefore resets the kept state by hand.
extern char** environ;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProbeRun {
  std::string out;
  std::string err;
};

// Copies the probe to folder/relative_path and runs it there, with the test's environment.
ProbeRun RunProbeAs(const std::filesystem::path& folder, const std::string& relative_path,
                    const char* argument = nullptr) {
  const std::filesystem::path program = folder / relative_path;
  std::filesystem::create_directories(program.parent_path());
  // copy_file fails if the target exists, and the threads test runs the same copy five times.
  if (!std::filesystem::exists(program)) std::filesystem::copy_file(OVIDRAX_HOST_PROBE, program);
  const std::filesystem::path out = folder / "probe.out";
  const std::filesystem::path err = folder / "probe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files rather than pipes, so the child cannot block on output nobody is reading yet; O_TRUNC
  // keeps one run's output out of the next.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string name = program.string();
  std::string arg = argument != nullptr ? argument : "";
  // Without an argument the list already ends at its second element, so the probe sees argc 1.
  char* argv[] = {name.data(), argument != nullptr ? arg.data() : nullptr, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << program;
  // If the spawn fails, status stays -1, for which WIFEXITED is false, so the check below fails as
  // well.
  int status = -1;
  if (spawned == 0) waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
  return {ReadFile(out), ReadFile(err)};
}

struct HostCase {
  const char* path;  // where the probe is put, inside the test folder
  int flags;
};

// The whole name has to match, in either case: an addition before or after it gives 0. All copies
// share one folder, so spellings that differ in case rely on a case-sensitive file system, and
// "premiere.exe" in the last entry is a folder.
const HostCase kHosts[] = {
    {"PREMIERE.EXE", 1}, {"bin/Premiere.exe", 1},    {"veditor.exe", 1}, {"VEditor.EXE", 1},
    {"afterfx.exe", 2},  {"AfterFX.Exe", 2},         {"other.exe", 0},   {"premiere.exe.bak", 0},
    {"xafterfx.exe", 0}, {"premiere.exe/player", 0},  // only the name after the last slash counts
};

TEST(HostFlags, RecognisesHostsByExecutableNameWithLogLine) {
  ProfileTestFolder folder;
  WriteSetting(kLog, "1");
  for (const HostCase& host : kHosts) {
    const ProbeRun run = RunProbeAs(folder.root, host.path);
    const std::string flags = std::to_string(host.flags);
    // The probe calls GetHostFlags twice, so the flags appear twice here but only once in the log.
    EXPECT_EQ(run.out, flags + " " + flags + "\n") << host.path;
    // Logged once per load, the two parts on one line.
    const std::string name = std::filesystem::path(host.path).filename().string();
    EXPECT_EQ(run.err, "App name is " + name + "; flags=" + flags + "\n") << host.path;
  }
}

TEST(HostFlags, SilentWhenTheLogIsOff) {
  ProfileTestFolder folder;
  const ProbeRun run = RunProbeAs(folder.root, "afterfx.exe");
  EXPECT_EQ(run.out, "2 2\n");
  EXPECT_EQ(run.err, "");
}

TEST(HostFlags, SimultaneousFirstCallsAllGetTheAnswer) {
  ProfileTestFolder folder;
  WriteSetting(kLog, "1");
  // Eight threads make their first call together in each run; repeating it gives a race more
  // chances to show as a wrong answer or a second log line.
  for (int round = 0; round < 5; ++round) {
    const ProbeRun run = RunProbeAs(folder.root, "afterfx.exe", "threads");
    EXPECT_EQ(run.out, "2 2 2 2 2 2 2 2\n");
    EXPECT_EQ(run.err, "App name is afterfx.exe; flags=2\n");
  }
}

TEST(HostFlags, WorkedOutOncePerLoad) {
  ProfileTestFolder folder;
  WriteSetting(kLog, "1");
  // An earlier test in this process may have settled the log switch and the flags, which would
  // hide the setting just written.
  ResetLogForTesting();
  ResetHostFlagsForTesting();
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetHostFlags(), 0);
  EXPECT_EQ(GetHostFlags(), 0);
  ResetHostFlagsForTesting();
  EXPECT_EQ(GetHostFlags(), 0);
  // Two lines for three calls: the second call used the kept answer, and the reset made the third
  // work it out again.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "App name is support_tests; flags=0\nApp name is support_tests; flags=0\n");
  ResetLogForTesting();
}

}  // namespace

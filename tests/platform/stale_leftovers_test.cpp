// SPDX-License-Identifier: BSD-2-Clause
// The clean-up of leftovers of killed runs: only names of the given pattern, only of processes
// that no longer exist, only this user's; folders go with the files in them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/file_system.h"

namespace {

int DeadProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<int>(child);
}

TEST(StaleLeftovers, RemovesOnlyTheOwnLeftoversOfDeadProcesses) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ovidrax_stale_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string dead = std::to_string(DeadProcessId());
  std::filesystem::create_directory(dir / "target");
  std::ofstream(dir / "target" / "precious") << "x";
  const std::string live = std::to_string(getppid());
  auto file = [&](const std::string& name) { std::ofstream(dir / name) << "x"; };
  // Removed: a dead run's file, its numbered retry, and its settings-like folder with what it
  // holds (a link in it is removed, not followed).
  file("clip.avi.part-" + dead);
  file("clip.avi.part-" + dead + "-3");
  const std::filesystem::path folder = dir / ("clip.avi.part-" + dead + "-dir");
  std::filesystem::create_directories(folder / "ovidrax");
  file("clip.avi.part-" + dead + "-dir/ovidrax/ovidrax.ini");
  std::filesystem::create_directory_symlink(dir / "target", folder / "ovidrax" / "link");
  // Kept: a live process's, other names, no process id, and a link (never followed).
  const std::vector<std::string> kept = {
      "clip.avi.part-" + live, "clip.avi.part-",         "clip.avi",
      "clip.avi.part-12x",     "other.avi.part-" + dead, "clip.avi.part-" + dead + "-link"};
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) file(kept[i]);
  std::filesystem::create_directory_symlink(dir / "target", dir / kept.back());

  EXPECT_EQ(RemoveStaleLeftovers(dir.string(), "clip.avi.part-"), 3);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::vector<std::string> expected = kept;
  expected.push_back("target");
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(std::filesystem::exists(dir / "target/precious"));

  // Another user's leftover is not ours to remove (a root-only case: it needs chown).
  if (geteuid() == 0) {
    const std::string theirs = "clip.avi.part-" + dead;
    file(theirs);
    ASSERT_EQ(chown((dir / theirs).c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveStaleLeftovers(dir.string(), "clip.avi.part-"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / theirs));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

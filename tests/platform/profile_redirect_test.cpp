// SPDX-License-Identifier: BSD-2-Clause
// The private copy of the profile: taken from the folder the codec itself reads (a relative
// XDG_CONFIG_HOME counts for nothing there), named with the process id, pointed at while it
// lasts and gone afterwards.
#include "platform/profile_redirect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/profile_location.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// HOME and XDG_CONFIG_HOME for one test, in a folder of its own; both put back afterwards.
class RedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ovidrax-redirect-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    cwd_ = fs::current_path();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  void TearDown() override {
    EndProfileRedirect();
    fs::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }
  void Put(const fs::path& folder, const std::string& name, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  fs::path root_, cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Case {
  const char* name;
  const char* config_home;  // relative to the test folder; null: unset; "rel/..." relative
  bool absolute;
  const char* read_from;  // where the codec reads, relative to the test folder
};

TEST_F(RedirectTest, CopiesWhatTheCodecReadsAndRemovesTheCopy) {
  const Case cases[] = {
      {"absolute XDG_CONFIG_HOME", "xdg", true, "xdg/ovidrax"},
      {"relative XDG_CONFIG_HOME is ignored", "xdg", false, "home/.config/ovidrax"},
      {"no XDG_CONFIG_HOME", nullptr, false, "home/.config/ovidrax"},
  };
  ASSERT_EQ(chdir(root_.c_str()), 0);
  setenv("HOME", (root_ / "home").c_str(), 1);
  Put(root_ / "home/.config/ovidrax", "ovidrax.ini", "[general]\ncompress_as_yuy2=1 ; home\n");
  Put(root_ / "xdg/ovidrax", "ovidrax.ini", "[general]\ncompress_as_yuy2=0 ; xdg\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.config_home == nullptr)
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", c.absolute ? (root_ / c.config_home).c_str() : c.config_home, 1);
    const char* const set_before = std::getenv("XDG_CONFIG_HOME");
    const std::string before = set_before != nullptr ? set_before : "";
    ASSERT_EQ(ProfileFolder(), (root_ / c.read_from).string());

    std::string folder, error;
    ASSERT_EQ(RedirectProfile({"ovidrax.ini", "predictor.ini"}, &folder, &error),
              RedirectResult::kRedirected)
        << error;
    // The codec now reads the copy: the same bytes as the file it would have read.
    EXPECT_EQ(ProfileFolder(), folder);
    EXPECT_EQ(Text(fs::path(folder) / "ovidrax.ini"), Text(root_ / c.read_from / "ovidrax.ini"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "predictor.ini"));  // none to copy
    const std::string parent = fs::path(folder).parent_path().filename().string();
    EXPECT_EQ(parent.rfind(std::string(kPrivateProfilePrefix) + std::to_string(getpid()) + "-", 0),
              0u)
        << parent;
    std::ofstream(fs::path(folder) / "predictor.ini") << "[debug]\nmotion=1\n";  // written later

    EndProfileRedirect();
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path()));
    const char* after = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(after != nullptr ? std::string(after) : "", before);
    EXPECT_EQ(after != nullptr, c.config_home != nullptr);
  }
  EXPECT_EQ(Text(root_ / "home/.config/ovidrax/ovidrax.ini"),
            "[general]\ncompress_as_yuy2=1 ; home\n");
}

}  // namespace

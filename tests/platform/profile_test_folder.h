// SPDX-License-Identifier: BSD-2-Clause
// A fresh, empty XDG_CONFIG_HOME for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Points XDG_CONFIG_HOME at a new mkdtemp folder on construction; the destructor puts the old
// value back and deletes the folder. Put and Get work in its ovidrax subfolder, which this type
// creates only on the first Put.
struct ProfileTestFolder {
  std::filesystem::path root;
  std::string saved_config_home;
  // Tells an unset variable from one set to an empty string, so that the destructor restores
  // either state exactly.
  bool had_config_home = false;

  ProfileTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovidrax-XXXXXX").string();
    root = mkdtemp(pattern.data());
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
      had_config_home = true;
      saved_config_home = old;
    }
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
  ~ProfileTestFolder() {
    if (had_config_home) {
      setenv("XDG_CONFIG_HOME", saved_config_home.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // With an error_code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // A copy would delete the same folder and restore the variable a second time.
  ProfileTestFolder(const ProfileTestFolder&) = delete;
  ProfileTestFolder& operator=(const ProfileTestFolder&) = delete;

  std::filesystem::path Folder() const { return root / "ovidrax"; }

  void Put(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() / name, std::ios::binary) << text;
  }

  std::string Get(const std::string& name) const {
    std::ifstream in(Folder() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

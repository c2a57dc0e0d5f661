#include "host/settings_override.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/settings.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

SettingsOverride installed;
std::mutex override_mutex;

#ifndef _WIN32
constexpr char kSettingsFolderPrefix[] = "ovidrax-settings-";
std::string private_root;  // the temporary XDG_CONFIG_HOME
std::string saved_xdg;     // the variable before, restored at removal
bool had_xdg = false;

std::string UserProfileFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::string(xdg) + "/ovidrax";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.config/ovidrax";
}

bool CopyIfPresent(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return true;
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}
#endif

void WriteOverrides(const char* folder_prefix) {
  const std::string file = std::string(folder_prefix) + kPredictorIni;
  if (installed.motion)
    WritePrivateProfileStringA(kMotion.section, kMotion.key, *installed.motion ? "1" : "0",
                               file.c_str());
  if (installed.ensure)
    WritePrivateProfileStringA(kEnsure.section, kEnsure.key, *installed.ensure ? "1" : "0",
                               file.c_str());
}

}  // namespace

bool InstallSettingsOverride(const SettingsOverride& settings, std::string* error) {
  installed = settings;
  if (!settings.motion && !settings.ensure) return true;
#ifdef _WIN32
  (void)error;
  return true;
#else
  // Named with the process id, so a later run removes the folder of a run that was killed.
  RemoveStaleLeftovers("/tmp", kSettingsFolderPrefix);
  std::string pattern =
      std::string("/tmp/") + kSettingsFolderPrefix + std::to_string(CurrentProcessId()) + "-XXXXXX";
  char* folder = pattern.data();
  if (mkdtemp(folder) == nullptr) {
    *error = "cannot create a private settings folder in /tmp";
    return false;
  }
  private_root = folder;
  const std::string profile = private_root + "/ovidrax";
  if (mkdir(profile.c_str(), 0700) != 0) {
    *error = "cannot create " + profile;
    return false;
  }
  const std::string user = UserProfileFolder();
  if (!CopyIfPresent(user + "/" + kOvidraxIni, profile + "/" + kOvidraxIni) ||
      !CopyIfPresent(user + "/" + kPredictorIni, profile + "/" + kPredictorIni)) {
    *error = "cannot copy the profile files into " + profile;
    return false;
  }
  WriteOverrides((profile + "/").c_str());
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  had_xdg = previous != nullptr;
  saved_xdg = had_xdg ? previous : "";
  setenv("XDG_CONFIG_HOME", private_root.c_str(), 1);
  return true;
#endif
}

bool WithOverriddenSettings(const std::function<bool()>& begin) {
#ifdef _WIN32
  if (!installed.motion && !installed.ensure) return begin();
  std::lock_guard lock(override_mutex);
  char motion[32] = "", ensure[32] = "";
  const DWORD had_motion = GetPrivateProfileStringA(kMotion.section, kMotion.key, "\x01", motion,
                                                    sizeof motion, kPredictorIni);
  const DWORD had_ensure = GetPrivateProfileStringA(kEnsure.section, kEnsure.key, "\x01", ensure,
                                                    sizeof ensure, kPredictorIni);
  WriteOverrides("");
  const bool ok = begin();
  auto restore = [](const Setting& s, const char* value, DWORD length) {
    const bool absent = length == 1 && value[0] == '\x01';
    WritePrivateProfileStringA(s.section, s.key, absent ? nullptr : value, s.file);
  };
  if (installed.motion) restore(kMotion, motion, had_motion);
  if (installed.ensure) restore(kEnsure, ensure, had_ensure);
  return ok;
#else
  std::lock_guard lock(override_mutex);
  return begin();
#endif
}

void RemoveSettingsOverride() {
#ifndef _WIN32
  // No lock: also called on interruption, from a signal handler.
  if (private_root.empty()) return;
  if (had_xdg)
    setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  const std::string profile = private_root + "/ovidrax";
  std::remove((profile + "/" + kOvidraxIni).c_str());
  std::remove((profile + "/" + kPredictorIni).c_str());
  rmdir(profile.c_str());
  rmdir(private_root.c_str());
  private_root.clear();
#endif
}

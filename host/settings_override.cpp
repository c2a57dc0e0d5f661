// SPDX-License-Identifier: BSD-2-Clause
#include "host/settings_override.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/profile_redirect.h"
#include "support/settings.h"

namespace {

// Redirected: a private copy the codec reads; around begin: the codec's own files, restored
// after each begin; none: the private copy could not be made, the codec's own settings apply.
enum class Mode { kNone, kRedirected, kAroundBegin };

SettingsOverride installed;
std::mutex override_mutex;
Mode mode = Mode::kNone;
std::string private_folder;  // the private profile folder, when redirected
std::string written_threads;

using Value = std::pair<Setting, std::string>;

std::vector<Value> Overrides() {
  std::vector<Value> values;
  if (installed.motion) values.push_back({kMotion, *installed.motion ? "1" : "0"});
  if (installed.ensure) values.push_back({kEnsure, *installed.ensure ? "1" : "0"});
  return values;
}

void WriteInPrivateFolder(const Value& v) {
  const std::string file = private_folder + "/" + v.first.file;
  WritePrivateProfileStringA(v.first.section, v.first.key, v.second.c_str(), file.c_str());
}

// Writes the values into the codec's own files around begin and puts back what was there: the
// values, a section that was not there removed again, a file that was not there deleted again.
bool AroundBegin(const std::vector<Value>& values, const std::function<bool()>& begin) {
  constexpr char kAbsent[] = "\x01";
  struct Before {
    std::string value;
    bool section = false;
    bool file = false;
  };
  std::vector<Before> before;
  for (const Value& v : values) {
    Before b;
    char text[64] = "";
    GetPrivateProfileStringA(v.first.section, v.first.key, kAbsent, text, sizeof text,
                             v.first.file);
    b.value = text;
    char keys[4] = "";
    b.section =
        GetPrivateProfileStringA(v.first.section, nullptr, "", keys, sizeof keys, v.first.file) > 0;
    b.file = ProfileFileExists(v.first.file);
    before.push_back(b);
    WritePrivateProfileStringA(v.first.section, v.first.key, v.second.c_str(), v.first.file);
  }
  const bool ok = begin();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Setting& s = values[i].first;
    const Before& b = before[i];
    const bool absent = b.value == kAbsent;
    WritePrivateProfileStringA(s.section, s.key, absent ? nullptr : b.value.c_str(), s.file);
    if (absent && !b.section) WritePrivateProfileStringA(s.section, nullptr, nullptr, s.file);
  }
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!before[i].file) RemoveProfileFile(values[i].first.file);
  return ok;
}

}  // namespace

bool InstallSettingsOverride(const SettingsOverride& settings, std::string* error) {
  std::lock_guard lock(override_mutex);
  installed = settings;
  written_threads.clear();
  const RedirectResult r = RedirectProfile({kOvidraxIni, kPredictorIni}, &private_folder, error);
  mode = r == RedirectResult::kRedirected    ? Mode::kRedirected
         : r == RedirectResult::kNotPossible ? Mode::kAroundBegin
                                             : Mode::kNone;
  if (mode == Mode::kNone) return !settings.motion && !settings.ensure;
  if (mode == Mode::kRedirected)
    for (const Value& v : Overrides()) WriteInPrivateFolder(v);
  return true;
}

bool WithOverriddenSettings(int frame_threads, const std::function<bool()>& begin) {
  std::lock_guard lock(override_mutex);
  const Value threads{kThreads, std::to_string(frame_threads)};
  if (mode == Mode::kNone) return begin();
  if (mode == Mode::kRedirected) {
    if (written_threads != threads.second) WriteInPrivateFolder(threads);
    written_threads = threads.second;
    return begin();
  }
  std::vector<Value> values = Overrides();
  values.push_back(threads);
  return AroundBegin(values, begin);
}

void RemoveSettingsOverride() {
  // No lock: also called on interruption, from a signal handler.
  mode = Mode::kNone;
  EndProfileRedirect();
}

// Sets the codec's motion and ensure switches for this run only, leaving the user's profile files
// as they are.
//
// Linux: the codec reads its profile files from $XDG_CONFIG_HOME/ovidrax/. Before the first
// DriverProc call the process's XDG_CONFIG_HOME is pointed at a private temporary folder holding
// copies of the user's "ovidrax.ini" and "predictor.ini" with the overrides written into the
// copy; the folder is removed at exit.
// Windows: the codec reads the profile files in the Windows directory, which a process cannot
// redirect; the overrides are written there just around each ICM_COMPRESS_BEGIN (the only time
// the codec reads them) and the previous values (or their absence) restored right after, under
// a lock. The user's other settings are never touched.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct SettingsOverride {
  std::optional<int> motion;
  std::optional<int> ensure;
};

// Installs the overrides (nothing to do when both are absent); false with a reason.
bool InstallSettingsOverride(const SettingsOverride& settings, std::string* error);
// Runs begin (the ICM_COMPRESS_BEGIN call) with the overrides in effect.
bool WithOverriddenSettings(const std::function<bool()>& begin);
// Removes the private folder; safe to call more than once and from exit paths.
void RemoveSettingsOverride();

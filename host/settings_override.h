// SPDX-License-Identifier: BSD-2-Clause
// Sets the codec's switches for this run only, leaving the user's profile files as they are:
// motion and ensure as the command line asks, and threads (the codec's threads per frame) as the
// tool's pipeline decides for each codec session it begins.
//
// Where the platform lets a process point the codec at a private copy of its profile files
// (platform/profile_redirect.h), the overrides are written into the copy: the user's other
// settings come along, as the copy is taken from the folder the codec itself reads. Elsewhere
// (Windows: the profile files of the Windows directory) the overrides are written into the
// codec's own files just around each begin (the only time the codec reads them) and the previous
// values (or their absence) restored right after, under a lock; the user's other settings are
// never touched.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct SettingsOverride {
  std::optional<int> motion;
  std::optional<int> ensure;
};

// Installs the overrides for the run; false with a reason. Without motion and ensure a private
// copy that cannot be made is no failure: the codec then keeps its own threads setting.
bool InstallSettingsOverride(const SettingsOverride& settings, std::string* error);
// Runs begin (an ICM_COMPRESS_BEGIN or ICM_DECOMPRESS_BEGIN call) with the overrides in effect
// and the codec's threads per frame set to frame_threads (0: one per core, 1: one thread).
bool WithOverriddenSettings(int frame_threads, const std::function<bool()>& begin);
// Ends the override (removes the private copy); safe to call more than once and from exit paths.
void RemoveSettingsOverride();

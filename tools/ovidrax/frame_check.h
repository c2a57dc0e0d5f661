// SPDX-License-Identifier: BSD-2-Clause
// The full check of each decoded frame, for verify and decode --check: the decoded picture is
// coded again as the file's frame was (key or delta) and must give exactly the stored bytes,
// which shows any damage, as the coding is one to one.
#pragma once

#include <string>

#include "host/settings_override.h"
#include "tools/pipeline/parallel_decode.h"

// Re-coding needs delta frames coded exactly as the encoder coded them: motion on, no trial.
inline const SettingsOverride kRecodeSettings{1, 0};

// Sets request up for the check of every frame decoded as YUY2 (request.picture): the format to
// code into, negotiated for pictures of the file's size. False with the codec's refusal.
bool AddRecodeCheck(DecodeRequest& request, std::string* error);

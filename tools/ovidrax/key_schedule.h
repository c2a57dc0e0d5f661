// SPDX-License-Identifier: BSD-2-Clause
// The key frames of a file whose index was lost: the movi scan cannot tell key frames from delta
// frames, but our encoder records where it put them in the source description.
#pragma once

#include "formats/avi/avi_reader.h"

// Sets the key flags of a scanned file from the recorded schedule, when there is one.
void RestoreKeyFlags(AviFile& file);

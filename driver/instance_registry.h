// SPDX-License-Identifier: BSD-2-Clause
// The instances this module has opened and not yet closed. A driver id is dereferenced only
// after it is found here, so a stale or foreign id from a host is refused, never followed.
#pragma once

#include "driver/codec_instance.h"
#include "platform/platform.h"

// A new instance, registered; null when memory runs out.
CodecInstance* OpenInstance();
// The live instance behind a driver id, or null.
CodecInstance* FindInstance(DWORD_PTR driver_id);
// Unregisters and frees the instance with its buffers; false for an id that is not live.
bool CloseInstance(DWORD_PTR driver_id);
// Whether any instance is open.
bool AnyInstanceOpen();

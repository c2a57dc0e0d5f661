// SPDX-License-Identifier: BSD-2-Clause
// ovidraxdec: the GStreamer decoder element of the OVRX codec, on GstVideoDecoder. It takes the
// stream as the AVI demuxer offers it (video/x-avi-unknown, fourcc OVRX) and delivers YUY2,
// decoding through the codec's DriverProc messages as any other host of the codec does.
#pragma once

#include <gst/gst.h>

// Registers the element with plugin, ranked so that decodebin and playbin choose it.
gboolean RegisterOvidraxDec(GstPlugin* plugin);

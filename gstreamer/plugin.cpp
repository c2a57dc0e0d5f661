// SPDX-License-Identifier: BSD-2-Clause
// The plugin libgstovidrax.so: the OVRX decoder element.
#include <gst/gst.h>

#include "gstreamer/ovidrax_dec.h"
#include "ovidrax_version.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return RegisterOvidraxDec(plugin);
}

}  // namespace

// The project's licence is BSD-2-Clause, which GStreamer names "BSD".
#define PACKAGE "ovidrax"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ovidrax,
                  "Decoder of the lossless OVRX video codec", PluginInit, OVIDRAX_VERSION_STRING,
                  "BSD", "ovidrax", OVIDRAX_PLUGIN_ORIGIN)

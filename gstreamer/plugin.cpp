// The plugin libgstovidrax.so: the OVRX decoder element.
#include <gst/gst.h>

#include "gstreamer/ovidrax_dec.h"
#include "ovidrax_version.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return RegisterOvidraxDec(plugin);
}

}  // namespace

// The project states no licence, so the plugin names none.
#define PACKAGE "ovidrax"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ovidrax,
                  "Decoder of the lossless OVRX video codec", PluginInit, OVIDRAX_VERSION_STRING,
                  "unknown", "ovidrax", "ovidrax")

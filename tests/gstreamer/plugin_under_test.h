// SPDX-License-Identifier: BSD-2-Clause
// The suites' fixture: GStreamer started in this process with a registry of its own (so that
// runs at once never share one) and the plugin under test loaded from the build.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class PluginUnderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("GST_REGISTRY", Registry().c_str(), 1);
    setenv("GST_PLUGIN_PATH", "", 1);
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(OVIDRAX_GST_PLUGIN, &error);
    ASSERT_NE(plugin, nullptr) << (error != nullptr ? error->message : "");
    gst_object_unref(plugin);
  }
  static void TearDownTestSuite() { std::remove(Registry().c_str()); }

 private:
  static const std::string& Registry() {
    static const std::string path =
        "/tmp/ovidraxdec_test_registry_" + std::to_string(getpid()) + ".bin";
    return path;
  }
};

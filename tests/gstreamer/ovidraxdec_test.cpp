// SPDX-License-Identifier: BSD-2-Clause
// ovidraxdec in GStreamer pipelines: seeks into a chain of delta frames, and damaged frames, give
// only correct pictures. The clip is made here through the codec host (inter-frame coding on),
// so every decoded picture can be compared with its source picture.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/codec_host.h"
#include "tests/gstreamer/host_clip.h"
#include "tests/gstreamer/plugin_under_test.h"

namespace {

constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 64;
constexpr int kFrames = 100;  // key frames at 0 and 64
constexpr int kRate = 25;

// A picture that moves a little every frame, so delta frames differ from key frames.
std::vector<std::uint8_t> Picture(int frame) {
  std::vector<std::uint8_t> p(kWidth * kHeight * 2);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth * 2; ++x)
      p[y * kWidth * 2 + x] = static_cast<std::uint8_t>((x * 3 + y * 5 + frame * 7) ^ (frame / 9));
  return p;
}

const Clip& TheClip() {
  static const Clip clip = [] {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int i = 0; i < kFrames; ++i) pictures.push_back(Picture(i));
    return CodeWithHost(kWidth, kHeight, false, std::move(pictures));
  }();
  return clip;
}

std::string WriteAvi(const Clip& clip) {
  return WriteClipAvi(clip, "/tmp/ovidraxdec_test_" + std::to_string(getpid()) + ".avi", kRate);
}

class OvidraxDecTest : public PluginUnderTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(TheClip().keyframe[0], true);
    ASSERT_EQ(TheClip().keyframe[64], true);
    ASSERT_EQ(TheClip().keyframe[40], false);
  }

  // Runs the pipeline (an appsink named "sink" at its end) to its end: the frame numbers of the
  // pictures it delivered, each checked against its source picture, and the warnings.
  struct Run {
    std::vector<int> frames;
    int wrong = 0;
    int warnings = 0;
    int errors = 0;
  };
  static Run Collect(GstElement* pipeline, GstElement* sink) {
    Run run;
    GstBus* bus = gst_element_get_bus(pipeline);
    for (;;) {
      GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 10);
      if (sample != nullptr) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const int frame = static_cast<int>(
            gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), kRate, GST_SECOND));
        run.frames.push_back(frame);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        const auto& want = TheClip().sources.at(static_cast<std::size_t>(frame));
        if (map.size != want.size() || std::memcmp(map.data, want.data(), want.size()) != 0)
          ++run.wrong;
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
      }
      while (GstMessage* message = gst_bus_pop(bus)) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) ++run.warnings;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) ++run.errors;
        gst_message_unref(message);
      }
      if (run.errors > 0 || (sample == nullptr && gst_app_sink_is_eos(GST_APP_SINK(sink)))) break;
    }
    gst_object_unref(bus);
    return run;
  }
};

GstElement* Launch(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  EXPECT_NE(pipeline, nullptr) << (error != nullptr ? error->message : "");
  return pipeline;
}

TEST_F(OvidraxDecTest, SeeksIntoADeltaChainGiveOnlyCorrectPictures) {
  const std::string path = WriteAvi(TheClip());
  struct Case {
    int target;
    GstSeekFlags flags;
    int first;  // the first picture delivered
  };
  const Case cases[] = {
      {40, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 40},
      {70,
       static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT |
                                 GST_SEEK_FLAG_SNAP_BEFORE),
       64},
      {63, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    GstElement* pipeline = Launch("filesrc location=" + path +
                                  " ! avidemux ! ovidraxdec ! appsink name=sink sync=false");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    ASSERT_TRUE(
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, c.flags, c.target * GST_SECOND / kRate));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const Run run = Collect(pipeline, sink);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.wrong, 0);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.front(), c.first);
    EXPECT_EQ(run.frames.back(), kFrames - 1);
    EXPECT_EQ(run.frames.size(), static_cast<std::size_t>(kFrames - c.first));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
  std::remove(path.c_str());
}

// Frames pushed by hand, with caps that give the picture size: a damaged (cut short) delta frame
// is reported and skipped, the delta frames after it wait for the next key frame, and the
// stream plays on to its end. A chain that starts with a delta frame also waits.
TEST_F(OvidraxDecTest, DamagedFramesAreSkippedUntilTheNextKeyFrame) {
  struct Case {
    int damaged;                                 // -1: none
    int start;                                   // first frame pushed
    std::vector<std::pair<int, int>> delivered;  // ranges of frames, inclusive
  };
  const Case cases[] = {
      {10, 0, {{0, 9}, {64, kFrames - 1}}},  // a delta frame
      {64, 0, {{0, 63}}},                    // a key frame: no key frame after it
      {-1, 30, {{64, kFrames - 1}}},         // starting inside a chain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged);
    SCOPED_TRACE(c.start);
    GstElement* pipeline = Launch(
        "appsrc name=src format=time caps=video/x-avi-unknown,fourcc=(int)1481791055,width=(int)" +
        std::to_string(kWidth) + ",height=(int)" + std::to_string(kHeight) +
        " ! ovidraxdec ! appsink name=sink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = c.start; i < kFrames; ++i) {
      std::vector<std::uint8_t> data = TheClip().coded[static_cast<std::size_t>(i)];
      if (i == c.damaged) data.resize(8);
      GstBuffer* buffer = gst_buffer_new_memdup(data.data(), data.size());
      GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, kRate);
      GST_BUFFER_DURATION(buffer) = GST_SECOND / kRate;
      if (!TheClip().keyframe[static_cast<std::size_t>(i)])
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
      ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    const Run run = Collect(pipeline, sink);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.wrong, 0);
    EXPECT_EQ(run.warnings, c.damaged >= 0 ? 1 : 0);
    std::vector<int> expected;
    for (const auto& [first, last] : c.delivered)
      for (int i = first; i <= last; ++i) expected.push_back(i);
    EXPECT_EQ(run.frames, expected);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
}

}  // namespace

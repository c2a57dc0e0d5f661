// SPDX-License-Identifier: BSD-2-Clause
// ovidraxdec on every kind of stream: an RGB-sourced clip in all four output formats against the
// codec host's own decode (the tool's), the file's aspect, interlacing and rate on the caps, a
// file name with spaces and non-ASCII letters through playbin, a stream from a pipe (one clear
// error), and hostile files and streams (an error message or skipped frames, never a crash or a
// hang, and no picture for frames that cannot fill one).
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codec/colour_conversion.h"
#include "formats/avi/video_properties.h"
#include "host/codec_host.h"
#include "tests/gstreamer/host_clip.h"
#include "tests/gstreamer/plugin_under_test.h"
#include "tests/media/test_media.h"

namespace {

// Shared by the written files, the pushed timestamps and the expected framerate on the caps, so
// the three agree.
constexpr int kRate = 25;

// frames pictures cut from a photograph, drifting a pixel pair a frame, as RGB24 or YUY2.
Clip MakeClip(std::int32_t width, std::int32_t height, bool rgb24, int frames) {
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int i = 0; i < frames; ++i) {
    // The left edge starts at 1800 and moves by 2, so picture 5 begins at 1810. Even offsets keep
    // the same pixels paired, and a YUY2 pair shares its chroma, so the drift is a pure shift in
    // that format too.
    const Picture p = CropPicture(MediaPicture("sunset.jpg"), 1800 + 2 * i, 1200, width, height);
    pictures.push_back(rgb24 ? p.bgr : PictureToYuy2(p));
  }
  return CodeWithHost(width, height, rgb24, std::move(pictures));
}

std::string WriteAvi(const Clip& clip, const std::string& path,
                     const std::vector<std::uint8_t>& video_properties = {}) {
  return WriteClipAvi(clip, path, kRate, video_properties);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the file is complete when this
// returns.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The process id keeps test processes running at the same time out of each other's files.
std::string TempPath(const std::string& name) {
  return "/tmp/ovidraxdec_streams_" + std::to_string(getpid()) + "_" + name;
}

// What one run of Play collected. It owns a reference to caps and drops it when destroyed, so it
// is handed around by reference: a copy would release the same caps twice.
struct Played {
  std::vector<std::vector<std::uint8_t>> pictures;
  GstCaps* caps = nullptr;  // of the first picture
  int errors = 0;           // posted by ovidraxdec
  int warnings = 0;         // posted by ovidraxdec
  std::string error_text;
  bool ended = false;  // end of stream or an error, before the time-out
  ~Played() {
    if (caps != nullptr) gst_caps_unref(caps);
  }
};

// Goes by the GObject type name, not the element's instance name, so it also finds a decoder that
// playbin created itself. Messages from the demuxer or a sink do not count.
bool FromDecoder(GstMessage* message) {
  return GST_MESSAGE_SRC(message) != nullptr && GST_IS_ELEMENT(GST_MESSAGE_SRC(message)) &&
         std::string(G_OBJECT_TYPE_NAME(GST_MESSAGE_SRC(message))) == "OvidraxDec";
}

// Plays the pipeline (an appsink named "sink" in it, or playbin's video sink) until its end, an
// error, or 20 seconds. feed, when given, runs once it plays (an appsrc's pushes).
void Play(GstElement* pipeline, GstElement* sink, Played& run,
          const std::function<void()>& feed = nullptr) {
  // This is our own reference to the bus, given back at the end of the function.
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Runs on this thread before any sample is pulled. That works because appsrc queues what is
  // pushed and does not block by default.
  if (feed) feed();
  // Monotonic time is in microseconds and is not moved by changes to the system clock.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
  bool stop = false;
  while (!stop && g_get_monotonic_time() < deadline) {
    // Waits at most 50 ms for a sample, so the bus below is still looked at about 20 times a
    // second when no picture comes. One sample a round loses none at the end of the stream: by
    // default appsink holds the end back until its queue is empty.
    if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 20)) {
      // The sample only lends its caps, so a reference is taken to keep them after it is released.
      if (run.caps == nullptr) run.caps = gst_caps_ref(gst_sample_get_caps(sample));
      GstMapInfo map;
      gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
      // The bytes are copied while mapped, as the pointer is not valid after the unmap.
      run.pictures.emplace_back(map.data, map.data + map.size);
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
      gst_sample_unref(sample);
    }
    while (GstMessage* message = gst_bus_pop(bus)) {
      // An error from any element ends the run, since the pipeline will not reach its end after
      // one. Only the decoder's are counted and quoted, so a test can see stop without errors when
      // another element failed.
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        if (FromDecoder(message)) {
          ++run.errors;
          GError* error = nullptr;
          gst_message_parse_error(message, &error, nullptr);
          run.error_text = error->message;
          g_error_free(error);
        }
        stop = true;
      }
      // A warning is counted but does not stop the run: the decoder may skip a frame and go on.
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING && FromDecoder(message)) ++run.warnings;
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) stop = true;
      gst_message_unref(message);
    }
  }
  run.ended = stop;
  // Messages posted while the pipeline stops count too: one refusal is one message.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  while (GstMessage* message = gst_bus_pop(bus)) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && FromDecoder(message)) ++run.errors;
    gst_message_unref(message);
  }
  gst_object_unref(bus);
}

// Builds the pipeline from text and plays it. The sink must be named "sink"; an element named
// "src" is needed only with feed. A description that does not parse fails the test here and leaves
// run empty, but ASSERT returns from this function alone, so the caller goes on to its own checks.
void PlayLaunch(const std::string& description, Played& run,
                const std::function<void(GstElement*)>& feed = nullptr) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  ASSERT_NE(pipeline, nullptr) << (error != nullptr ? error->message : "");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  // Play wants a function without arguments, so src is bound here. Capturing by reference is
  // enough because Play returns before these locals go away.
  Play(pipeline, sink, run, feed ? std::function<void()>([&] { feed(src); }) : nullptr);
  // gst_bin_get_by_name returns a new reference, or null when no element has the name, as in the
  // pipelines that start at filesrc.
  if (src != nullptr) gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

// With caps "video/x-raw,format=BGR" the end reads "ovidraxdec ! video/x-raw,format=BGR ! appsink
// ...", which forces that output; with none the decoder and the sink settle the format. sync=false
// hands pictures over as soon as they are decoded instead of at their display time.
std::string FileDecode(const std::string& path, const std::string& caps = "") {
  return "filesrc location=\"" + path + "\" ! avidemux ! ovidraxdec ! " +
         (caps.empty() ? "" : caps + " ! ") + "appsink name=sink sync=false";
}

class OvidraxDecStreams : public PluginUnderTest {};

// The host's RGB24 decode (bottom-up rows at the padded stride), as the tool writes it.
std::vector<std::vector<std::uint8_t>> HostRgbDecode(const Clip& clip) {
  // The stream format is the bare bitmap header, the same bytes WriteClipAvi stores, so host and
  // element start from the same description.
  std::vector<std::uint8_t> stream(sizeof clip.format);
  std::memcpy(stream.data(), &clip.format, sizeof clip.format);
  std::string error;
  BITMAPINFOHEADER output{};
  EXPECT_TRUE(NegotiateDecompressedFormat(stream, PictureKind::kRgb24, &output, &error)) << error;
  CodecSession session;
  EXPECT_TRUE(OpenSession(session, &error)) << error;
  EXPECT_TRUE(BeginDecompress(session, stream, output, &error)) << error;
  std::vector<std::vector<std::uint8_t>> pictures;
  // All frames go through one session in coded order, as the delta frames build on the pictures
  // before them.
  for (std::size_t i = 0; i < clip.coded.size(); ++i) {
    // picture_size is read after BeginDecompress, once the output format has been given to the
    // session.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(session.picture_size));
    EXPECT_EQ(DecompressPicture(session, clip.coded[i].data(),
                                static_cast<std::uint32_t>(clip.coded[i].size()), clip.keyframe[i],
                                picture.data()),
              DecodeResult::kOk);
    pictures.push_back(picture);
  }
  CloseSession(session);
  return pictures;
}

// An element's picture of format (GStreamer's layout: top-down, rows padded to 4 bytes) as the
// host's RGB24 picture, through the codec's own conversions.
std::vector<std::uint8_t> AsHostRgb(const std::vector<std::uint8_t>& picture, const char* format,
                                    std::int32_t width, std::int32_t height) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t stride = Rgb24Stride(width);
  // Starts as zeros, and the padding at the row ends stays zero in the BGR and BGRx path. Whole
  // buffers are compared, so these bytes count too.
  std::vector<std::uint8_t> rgb(stride * h);
  const std::string f = format;
  if (f == "YUY2" || f == "UYVY") {
    // A copy, because the UYVY bytes are swapped in place. No stride is needed here: a row of an
    // even width takes a multiple of 4 bytes, 252 for width 126.
    std::vector<std::uint8_t> yuy2(picture);
    if (f == "UYVY") UyvyToYuy2(yuy2.data(), yuy2.data(), yuy2.size());
    Yuy2ToRgb24(yuy2.data(), rgb.data(), width, height);
    return rgb;
  }
  const std::size_t pixel = f == "BGR" ? 3 : 4;
  // Rounds up to a multiple of 4: at width 126 a BGR row is 378 bytes and takes 380, while a BGRx
  // row is 504 and stays so.
  const std::size_t gst_stride = (w * pixel + 3) & ~std::size_t{3};
  // Turns the picture over while repacking it: with 64 rows, row 0 lands in row 63. Three bytes
  // are copied for each pixel, so the fourth byte of BGRx is dropped and its value is not tested.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      std::memcpy(&rgb[(h - 1 - y) * stride + x * 3], &picture[y * gst_stride + x * pixel], 3);
  return rgb;
}

TEST_F(OvidraxDecStreams, AnRgbSourcedClipDecodesToEveryFormatAsTheToolDecodesIt) {
  const Clip clip = MakeClip(126, 64, true, 12);  // a width whose BGR rows are padded
  ASSERT_EQ(clip.format.biBitCount, 24);          // an RGB-sourced stream
  // Makes sure the clip really has delta frames; with key frames alone the test would not cover
  // decoding from an earlier picture.
  ASSERT_FALSE(clip.keyframe[5]);
  const std::string path = WriteAvi(clip, TempPath("rgb.avi"));
  // Decoded once and used as the reference for all five runs.
  const std::vector<std::vector<std::uint8_t>> want = HostRgbDecode(clip);
  // The empty string means no caps filter, so the decoder's own choice is tested as well.
  for (const char* format : {"", "YUY2", "UYVY", "BGR", "BGRx"}) {
    SCOPED_TRACE(format);
    Played run;
    PlayLaunch(FileDecode(path, *format ? std::string("video/x-raw,format=") + format : ""), run);
    EXPECT_EQ(run.errors, 0) << run.error_text;
    // Must be fatal: without a picture run.caps is null, and the lines below read it.
    ASSERT_EQ(run.pictures.size(), clip.coded.size());
    const GstStructure* s = gst_caps_get_structure(run.caps, 0);
    // Points into run.caps, so it is valid only as long as run is.
    const char* delivered = gst_structure_get_string(s, "format");
    EXPECT_STREQ(delivered, *format ? format : "YUY2");  // the stream's own format by default
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(AsHostRgb(run.pictures[i], delivered, clip.width, clip.height), want[i])
          << "frame " << i;
  }
  std::remove(path.c_str());
}

TEST_F(OvidraxDecStreams, CapsCarryTheFilesAspectInterlacingAndRate) {
  const Clip clip = MakeClip(720, 576, false, 3);
  struct Case {
    const char* y4m_fields;
    const char* interlace_mode;
    const char* field_order;  // null: none on the caps
    int par_n, par_d;
  };
  // The aspects are those of 720x576 pictures: 720 * 16 / 15 = 768, which is 4:3 against 576
  // lines, and 720 * 64 / 45 = 1024, which is 16:9. Each case puts the same coded frames into a
  // new file, so only the video properties differ.
  for (const Case& c : {Case{"It A16:15", "interleaved", "top-field-first", 16, 15},
                        Case{"Ib A64:45", "interleaved", "bottom-field-first", 64, 45},
                        Case{"Ip A1:1", "progressive", nullptr, 1, 1}}) {
    SCOPED_TRACE(c.y4m_fields);
    const std::string path =
        WriteAvi(clip, TempPath("interlaced.avi"),
                 BuildVideoProperties(VideoPropertiesFromY4m(720, 576, kRate, 1, c.y4m_fields)));
    Played run;
    PlayLaunch(FileDecode(path), run);
    EXPECT_EQ(run.errors, 0) << run.error_text;
    ASSERT_EQ(run.pictures.size(), 3u);
    // The output needs no conversion: the clip is YUY2, the format delivered by default, and its
    // 1440-byte rows have no padding.
    EXPECT_EQ(run.pictures[0], clip.sources[0]);
    const GstStructure* s = gst_caps_get_structure(run.caps, 0);
    gint n = 0, d = 0;
    ASSERT_TRUE(gst_structure_get_fraction(s, "pixel-aspect-ratio", &n, &d));
    EXPECT_EQ(n, c.par_n);
    EXPECT_EQ(d, c.par_d);
    ASSERT_TRUE(gst_structure_get_fraction(s, "framerate", &n, &d));
    EXPECT_EQ(n, kRate);
    EXPECT_EQ(d, 1);
    EXPECT_STREQ(gst_structure_get_string(s, "interlace-mode"), c.interlace_mode);
    if (c.field_order != nullptr) {
      EXPECT_STREQ(gst_structure_get_string(s, "field-order"), c.field_order);
    } else {
      // The field must be absent, not merely empty, when the picture is progressive.
      EXPECT_FALSE(gst_structure_has_field(s, "field-order"));
    }
    std::remove(path.c_str());
  }
}

TEST_F(OvidraxDecStreams, PlaybinPlaysAFileWhoseNameHasSpacesAndNonAsciiLetters) {
  const Clip clip = MakeClip(128, 64, false, 8);
  const std::string folder = TempPath("dossier d'été");
  std::filesystem::create_directories(folder);
  const std::string path = WriteAvi(clip, folder + "/clip à l'œil #1.avi");
  // Escapes the spaces, the accented letters and the '#', which would otherwise start a URI
  // fragment and cut the name short.
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  ASSERT_NE(uri, nullptr);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  ASSERT_NE(playbin, nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  g_object_set(playbin, "uri", uri, "video-sink", sink, nullptr);
  g_free(uri);
  // Takes the place of a real audio output, so the test does not depend on a sound device.
  GstElement* audio = gst_element_factory_make("fakesink", nullptr);
  g_object_set(playbin, "audio-sink", audio, nullptr);
  // playbin took over the sink's floating reference when the property was set. This one is ours
  // and keeps the sink usable until it is released below.
  gst_object_ref(sink);
  Played run;
  Play(playbin, sink, run);
  EXPECT_EQ(run.errors, 0) << run.error_text;
  // Fatal, because the loop indexes run.pictures by the number of sources.
  ASSERT_EQ(run.pictures.size(), clip.sources.size());
  for (std::size_t i = 0; i < clip.sources.size(); ++i)
    EXPECT_EQ(run.pictures[i], clip.sources[i]) << "frame " << i;
  gst_object_unref(sink);
  gst_object_unref(playbin);
  std::filesystem::remove_all(folder);
}

// The file through a pipe: the demuxer gives the decoder nothing it could find the format by.
TEST_F(OvidraxDecStreams, AStreamFromAPipeGetsOneErrorThatSaysWhatToDo) {
  const Clip clip = MakeClip(128, 64, false, 8);
  const std::string path = WriteAvi(clip, TempPath("pipe.avi"));
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  Played run;
  PlayLaunch(
      "appsrc name=src caps=video/x-msvideo ! avidemux ! ovidraxdec ! appsink name=sink "
      "sync=false",
      run, [&](GstElement* src) {
        // Pushed in pieces as a pipe would deliver them: 10000 bytes would go as 4096, 4096 and
        // 1808. Each buffer holds its own copy, and the push takes it over, so nothing is released
        // here.
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
          const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
          gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(bytes.data() + at, n));
        }
        // Without this the pipeline would wait for more data, and a run without an error would
        // last until the time-out.
        gst_app_src_end_of_stream(GST_APP_SRC(src));
      });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.errors, 1);
  // The message has to name the command that does work on a pipe, not just say that decoding
  // failed.
  EXPECT_NE(run.error_text.find("ovidrax decode FILE - |"), std::string::npos) << run.error_text;
  EXPECT_TRUE(run.pictures.empty());
  std::remove(path.c_str());
}

// The offset of the stream's bitmap header in a file our writer made.
std::size_t BitmapHeaderAt(const std::vector<std::uint8_t>& file) {
  // A chunk is a 4-byte name, a 4-byte size and then its data, hence i + 8. The bound keeps the
  // result inside the file and, being a sum, also holds for files shorter than 8 bytes. The first
  // match is taken.
  for (std::size_t i = 0; i + 8 < file.size(); ++i)
    if (std::memcmp(&file[i], "strf", 4) == 0) return i + 8;
  // Cannot be mistaken for a real offset, as a match gives at least 8.
  return 0;
}

// Overwrites biWidth and biHeight, which follow the 4-byte biSize in the bitmap header. Only these
// fields change; the coded frames keep their real size, so header and frames contradict each
// other.
void PutSize(std::vector<std::uint8_t>& file, std::int32_t width, std::int32_t height) {
  const std::size_t at = BitmapHeaderAt(file);
  ASSERT_NE(at, 0u);
  std::memcpy(&file[at + 4], &width, 4);
  std::memcpy(&file[at + 8], &height, 4);
}

TEST_F(OvidraxDecStreams, HostileFilesGiveAnErrorOrSkippedFramesNeverACrash) {
  const Clip clip = MakeClip(128, 64, false, 20);
  const std::string good = WriteAvi(clip, TempPath("good.avi"));
  const std::vector<std::uint8_t> bytes = ReadFile(good);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    int errors;        // from the decoder: -1 any number up to one
    int min_pictures;  // at least and at most this many pictures come out
    int max_pictures;
    bool pictures_correct;  // every picture that comes out is its source
    bool one_warning = false;
  };
  // The cut keeps 60% of the file, about 12 of 20 frames, and 8 to 12 leaves room for headers and
  // uneven frame sizes. The flips start 4096 bytes past the bitmap header and change one bit in
  // every 997th byte; what such frames decode to is left open, so pictures are only counted. At
  // 4096x65535 the header itself must be accepted, but the small frames cannot fill the picture:
  // no error, one warning, no output.
  const Case cases[] = {
      {"cut in the middle", [](auto& f) { f.resize(f.size() * 6 / 10); }, 0, 8, 12, true},
      {"bits flipped in the frames",
       [](auto& f) {
         for (std::size_t i = BitmapHeaderAt(f) + 4096; i < f.size(); i += 997) f[i] ^= 0x10;
       },
       -1, 0, 20, false},
      {"a header of 65536x65536", [](auto& f) { PutSize(f, 65536, 65536); }, 1, 0, 0, false},
      {"a header of 0x0", [](auto& f) { PutSize(f, 0, 0); }, 1, 0, 0, false},
      {"a header of 4096x65535", [](auto& f) { PutSize(f, 4096, 65535); }, 0, 0, 0, false, true},
      {"a header of a smaller size", [](auto& f) { PutSize(f, 64, 32); }, -1, 0, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh copy, so damage does not add up from one to the next.
    std::vector<std::uint8_t> spoilt = bytes;
    c.spoil(spoilt);
    const std::string path = TempPath("hostile.avi");
    WriteFile(path, spoilt);
    Played run;
    PlayLaunch(FileDecode(path), run);
    // The check against hangs: it fails when Play ran into its time-out.
    EXPECT_TRUE(run.ended);
    if (c.errors >= 0) {
      EXPECT_EQ(run.errors, c.errors) << run.error_text;
    } else {
      EXPECT_LE(run.errors, 1) << run.error_text;
    }
    EXPECT_GE(run.pictures.size(), static_cast<std::size_t>(c.min_pictures));
    EXPECT_LE(run.pictures.size(), static_cast<std::size_t>(c.max_pictures));
    if (c.pictures_correct) {
      // Picture i must be source i, so what is missing may only be missing at the end, not in the
      // middle.
      for (std::size_t i = 0; i < run.pictures.size(); ++i)
        EXPECT_EQ(run.pictures[i], clip.sources[i]) << "frame " << i;
    }
    if (c.one_warning) {
      EXPECT_EQ(run.warnings, 1);
    }
    std::remove(path.c_str());
  }
  std::remove(good.c_str());
}

// Frames of another picture size than the caps say: too short ones are refused with one warning,
// and nothing comes out that the decoder could not make whole.
TEST_F(OvidraxDecStreams, FramesOfAnotherSizeAreSkipped) {
  const Clip clip = MakeClip(128, 64, false, 10);
  struct Case {
    std::int32_t width, height;
  };
  // The clip is 128x64, so the caps claim 16 times its pixels and then a sixteenth of them.
  for (const Case& c : {Case{512, 256}, Case{32, 16}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Played run;
    // There is no demuxer: the caps and buffers are handed to the decoder directly. format=time is
    // needed because the buffers carry timestamps, while appsrc counts in bytes by default.
    PlayLaunch(
        "appsrc name=src format=time caps=video/x-avi-unknown,fourcc=(int)1481791055,"
        "width=(int)" +
            std::to_string(c.width) + ",height=(int)" + std::to_string(c.height) +
            " ! ovidraxdec ! appsink name=sink sync=false",
        run, [&](GstElement* src) {
          for (std::size_t i = 0; i < clip.coded.size(); ++i) {
            GstBuffer* b = gst_buffer_new_memdup(clip.coded[i].data(), clip.coded[i].size());
            // i seconds divided by kRate, so frame 5 is at 200 ms.
            GST_BUFFER_PTS(b) = gst_util_uint64_scale(i, GST_SECOND, kRate);
            // A buffer without this flag passes for a key frame, so the flag has to be set on
            // every other frame, as a demuxer would.
            if (!clip.keyframe[i]) GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
            gst_app_src_push_buffer(GST_APP_SRC(src), b);
          }
          gst_app_src_end_of_stream(GST_APP_SRC(src));
        });
    EXPECT_TRUE(run.ended);
    EXPECT_LE(run.errors, 1) << run.error_text;
    // Holds for both sizes: a frame that decodes to more than the caps allow is no more welcome
    // than one that is too short.
    EXPECT_TRUE(run.pictures.empty());
    EXPECT_GE(run.warnings, 1);
  }
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// The installed codec inside the platform's DirectShow graphs, as players and capture programs
// use a Video for Windows codec:
// - play: coded frames from a push source of ours (dshow_filters.h) into quartz's "AVI
//   Decompressor", its output forced to YUY2, RGB24 and RGB32 in turn by a Sample Grabber, into
//   a sink of ours; every picture compared, then a seek into a delta chain (a flush and a new
//   segment, delivery from the key frame before, the frames before the target as preroll);
// - capture: raw YUY2 and RGB24 pictures from the push source into qcap's "AVI Compressor" (the
//   codec as the video compressor category lists it), the AVI Mux interleaving fully, into the
//   sink's IStream, with inter-frame coding on and off through the codec's profile.
//
// What is the platform's and nothing to mend in the codec: the platform's AVI splitter gives the
// OVRX stream no media type, so the push source reads the file through avifil32 instead; its
// mux cannot write into its File Writer, which offers no IStream, hence the sink of ours; and its
// MCI player passes no not-key-frame flag to the codec, so clips with delta frames show wrong in
// its window (the format carries no key marker of its own; clips of key frames show exactly).
//
//   directshow_wine_test              frames coded through the compression manager played, and
//                                     captured files read back through avifil32 and decompressed
//                                     through the compression manager, against the sources
//   directshow_wine_test sources DIR  the sources (DIR\<clip>.yuy2, DIR\<clip>.rgb in the tool's
//                                     raw layout) for the tool to encode and compare with
//   directshow_wine_test play DIR     the tool's files DIR\<clip>.avi played, compared with the
//                                     tool's decodes DIR\<clip>-decoded.yuy2 and .rgb
//   directshow_wine_test capture DIR  captured files kept as DIR\<name>.avi for the tool to verify
//                                     (list: DIR\capture-files.txt: name source size frames keys)
#include <windows.h>
// windows.h first.
#include <dshow.h>
#include <qedit.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/wine/avi_pictures.h"
#include "tests/wine/avi_streams.h"
#include "tests/wine/dshow_filters.h"
#include "tests/wine/wine_check.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_profile.h"

namespace {

// qedit's filters; the platform headers declare their interfaces but not these class ids.
constexpr GUID kSampleGrabber = {
    0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 frames a second

const AviClip kClips[] = {{64, 48, 20}, {722, 406, 12}};

std::string ClipName(const AviClip& clip) {
  return "clip-" + std::to_string(clip.width) + "x" + std::to_string(clip.height);
}

// A COM object or null; released when it goes.
template <typename T>
struct Held {
  T* p = nullptr;
  Held() = default;
  explicit Held(T* given) : p(given) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p != nullptr) p->Release();
  }
  T* operator->() const { return p; }
  T** Out() { return &p; }
  explicit operator bool() const { return p != nullptr; }
};

template <typename T>
bool Create(const GUID& clsid, Held<T>* out) {
  return WINE_CHECK_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T),
                                        reinterpret_cast<void**>(out->Out())),
                       S_OK);
}

// The filter's first pin of the given direction that is not connected yet.
IPin* FreePin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  Held<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Out()))) return nullptr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    Held<IPin> peer;
    if (direction == wanted && pin->ConnectedTo(peer.Out()) == VFW_E_NOT_CONNECTED) return pin;
    pin->Release();
  }
  return nullptr;
}

bool ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to, const char* what) {
  Held<IPin> out(FreePin(from, PINDIR_OUTPUT));
  Held<IPin> in(FreePin(to, PINDIR_INPUT));
  if (!WINE_CHECK(out && in)) return false;
  const HRESULT hr = graph->ConnectDirect(out.p, in.p, nullptr);
  if (hr != S_OK) std::printf("  connecting %s: 0x%08lx\n", what, static_cast<unsigned long>(hr));
  return WINE_CHECK_EQ(hr, S_OK);
}

// The codec's filter as the platform lists its video compressors: the moniker whose
// "FccHandler" is OVRX, bound to its AVI Compressor.
bool FindCompressor(Held<IBaseFilter>* filter) {
  Held<ICreateDevEnum> devices;
  if (!Create(CLSID_SystemDeviceEnum, &devices)) return false;
  Held<IEnumMoniker> monikers;
  if (!WINE_CHECK_EQ(
          devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, monikers.Out(), 0), S_OK))
    return false;
  IMoniker* moniker = nullptr;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    Held<IMoniker> held(moniker);
    Held<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(bag.Out()))))
      continue;
    VARIANT handler;
    VariantInit(&handler);
    const bool ours = SUCCEEDED(bag->Read(L"FccHandler", &handler, nullptr)) &&
                      handler.vt == VT_BSTR && lstrcmpiW(handler.bstrVal, L"OVRX") == 0;
    VariantClear(&handler);
    if (ours)
      return WINE_CHECK_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                 reinterpret_cast<void**>(filter->Out())),
                           S_OK);
  }
  std::printf("  the video compressor category lists no OVRX compressor\n");
  return WINE_CHECK(false);
}

// The graph without a clock, so that the sink takes every sample at once.
bool RunGraph(IGraphBuilder* graph) {
  Held<IMediaFilter> timing;
  Held<IMediaControl> control;
  return WINE_CHECK_EQ(
             graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(timing.Out())),
             S_OK) &&
         WINE_CHECK_EQ(timing->SetSyncSource(nullptr), S_OK) &&
         WINE_CHECK_EQ(
             graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.Out())),
             S_OK) &&
         WINE_CHECK(SUCCEEDED(control->Run()));
}

// The graph stopped, and each filter too: after a failed run the platform's graph counts itself
// stopped while the filters it paused before the failure still run, and it cannot remove them.
void StopGraph(IGraphBuilder* graph) {
  Held<IMediaControl> control;
  if (SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.Out()))))
    WINE_CHECK_EQ(control->Stop(), S_OK);
  Held<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(filters.Out()))) return;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    filter->Stop();
    filter->Release();
  }
}

// Each frame's pictures in the three outputs, bottom-up with padded rows for RGB.
struct PlayReference {
  std::vector<Picture> yuy2, rgb24, rgb32;
};

PlayReference ReferenceFromYuy2(const AviClip& clip, const std::vector<Picture>& yuy2) {
  PlayReference reference;
  reference.yuy2 = yuy2;
  for (const Picture& picture : yuy2) {
    reference.rgb24.push_back(Yuy2AsRgb24(clip, picture));
    Picture rgb32(static_cast<std::size_t>(clip.width) * clip.height * 4);
    Yuy2ToRgb32(picture.data(), rgb32.data(), clip.width, clip.height);
    reference.rgb32.push_back(std::move(rgb32));
  }
  return reference;
}

struct Output {
  const char* name;
  GUID subtype;
  int pixel_bytes;
};

// Stride of a delivered picture: DIB rows padded to 4 bytes.
std::size_t OutputStride(const AviClip& clip, int pixel_bytes) {
  return (static_cast<std::size_t>(clip.width) * pixel_bytes + 3) & ~std::size_t{3};
}

// The picture's pixels equal the reference's, row by row (the padding is not compared).
bool SamePixels(const AviClip& clip, int pixel_bytes, const std::vector<std::uint8_t>& picture,
                const Picture& reference) {
  const std::size_t stride = OutputStride(clip, pixel_bytes);
  const std::size_t row = static_cast<std::size_t>(clip.width) * pixel_bytes;
  if (picture.size() < stride * clip.height || reference.size() < stride * clip.height)
    return false;
  for (int y = 0; y < clip.height; ++y) {
    if (std::memcmp(picture.data() + y * stride, reference.data() + y * stride, row) != 0)
      return false;
  }
  return true;
}

// The samples the sink holds: each a picture of the frame its start time names, equal to the
// reference; every frame from first on present once, in order.
void CheckPlayed(const SampleSink& sink, const AviClip& clip, const Output& output,
                 const std::vector<Picture>& reference, int first) {
  int next = first;
  for (const ReceivedSample& sample : sink.samples) {
    if (sample.preroll) continue;
    if (!WINE_CHECK(sample.start >= 0 && sample.start % kFrameTime == 0)) return;
    const int frame = static_cast<int>(sample.start / kFrameTime);
    if (frame < first) continue;  // a preroll frame passed on unmarked: not shown
    if (!WINE_CHECK_EQ(frame, next)) return;
    WINE_CHECK_EQ(sample.bytes.size(), OutputStride(clip, output.pixel_bytes) * clip.height);
    if (!WINE_CHECK(SamePixels(clip, output.pixel_bytes, sample.bytes, reference[frame]))) {
      std::printf("  frame %d differs\n", frame);
      return;
    }
    ++next;
  }
  WINE_CHECK_EQ(next, clip.frames);
}

// quartz's decompressor describes the RGB24 pictures it proposes with rows of width x 3 bytes
// (biSizeImage unpadded), and the grabber's output proposes what the decompressor does. The codec
// writes DIB rows padded to 4 bytes and declines an output smaller than that, so where the
// padding differs the proposal fails (nothing is written past a sample) and the pictures are
// connected with the padded size, as a host that asks for it.
bool ProposalDeclined(const AviClip& clip, const Output& output) {
  return output.pixel_bytes == 3 && clip.width * 3 % 4 != 0;
}

bool ConnectOutput(IGraphBuilder* graph, const AviClip& clip, const Output& output,
                   IBaseFilter* decompressor, IBaseFilter* grabber, IBaseFilter* sink) {
  if (!ProposalDeclined(clip, output))
    return ConnectFilters(graph, decompressor, grabber, "decompressor to grabber") &&
           ConnectFilters(graph, grabber, sink, "grabber to sink");
  Held<IPin> out(FreePin(decompressor, PINDIR_OUTPUT));
  Held<IPin> in(FreePin(grabber, PINDIR_INPUT));
  if (!WINE_CHECK(out && in)) return false;
  WINE_CHECK_EQ(graph->ConnectDirect(out.p, in.p, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  const VideoType full(output.subtype, PictureHeader(clip.width, clip.height, 24, BI_RGB),
                       kFrameTime);
  if (!WINE_CHECK_EQ(graph->ConnectDirect(out.p, in.p, &full.type), S_OK)) return false;
  Held<IPin> grabbed(FreePin(grabber, PINDIR_OUTPUT));
  Held<IPin> kept(FreePin(sink, PINDIR_INPUT));
  return WINE_CHECK(grabbed && kept) &&
         WINE_CHECK_EQ(graph->ConnectDirect(grabbed.p, kept.p, &full.type), S_OK);
}

// The delta frame after the middle of the clip and the key frame it is decoded from.
void SeekTarget(const std::vector<CodedFrame>& coded, int* target, int* key) {
  *target = static_cast<int>(coded.size()) / 2;
  while (*target < static_cast<int>(coded.size()) - 1 && coded[*target].key) ++*target;
  *key = *target;
  while (*key > 0 && !coded[*key].key) --*key;
}

void PlayCase(const AviClip& clip, const BITMAPINFOHEADER& format,
              const std::vector<CodedFrame>& coded, const Output& output,
              const std::vector<Picture>& reference) {
  long largest = 0;
  for (const CodedFrame& frame : coded)
    largest = std::max(largest, static_cast<long>(frame.bytes.size()));
  Held<IGraphBuilder> graph;
  Held<IBaseFilter> decompressor;
  Held<IBaseFilter> grabber_filter;
  Held<ISampleGrabber> grabber;
  if (!Create(CLSID_FilterGraph, &graph) || !Create(CLSID_AVIDec, &decompressor) ||
      !Create(kSampleGrabber, &grabber_filter) ||
      !WINE_CHECK_EQ(grabber_filter->QueryInterface(__uuidof(ISampleGrabber),
                                                    reinterpret_cast<void**>(grabber.Out())),
                     S_OK))
    return;
  AM_MEDIA_TYPE forced{};
  forced.majortype = MEDIATYPE_Video;
  forced.subtype = output.subtype;
  WINE_CHECK_EQ(grabber->SetMediaType(&forced), S_OK);
  WINE_CHECK_EQ(grabber->SetBufferSamples(FALSE), S_OK);
  Held<PushSource> source(new PushSource(FourccSubtype(kOvrx), format, kFrameTime, largest));
  Held<SampleSink> sink(new SampleSink);
  if (!WINE_CHECK_EQ(graph->AddFilter(source.p, L"source"), S_OK) ||
      !WINE_CHECK_EQ(graph->AddFilter(decompressor.p, L"decompressor"), S_OK) ||
      !WINE_CHECK_EQ(graph->AddFilter(grabber_filter.p, L"grabber"), S_OK) ||
      !WINE_CHECK_EQ(graph->AddFilter(sink.p, L"sink"), S_OK) ||
      !ConnectFilters(graph.p, source.p, decompressor.p, "source to decompressor") ||
      !ConnectOutput(graph.p, clip, output, decompressor.p, grabber_filter.p, sink.p))
    return;
  WINE_CHECK(sink->pin.connected.subtype == output.subtype);
  // Stopped whatever happens: the platform's graph cannot let go of filters that still run.
  struct Stopper {
    IGraphBuilder* graph;
    ~Stopper() { StopGraph(graph); }
  } stopper{graph.p};
  if (!RunGraph(graph.p)) return;
  bool delivered = true;
  for (int f = 0; delivered && f < clip.frames; ++f) {
    delivered = WINE_CHECK_EQ(
        source->Deliver(coded[f].bytes.data(), static_cast<long>(coded[f].bytes.size()),
                        f * kFrameTime, (f + 1) * kFrameTime, coded[f].key, false, f == 0),
        S_OK);
  }
  CheckPlayed(*sink.p, clip, output, reference, 0);
  // The seek: flushed, then from the key frame before the target, the frames before it preroll.
  int target = 0;
  int key = 0;
  SeekTarget(coded, &target, &key);
  WINE_CHECK(!coded[target].key);
  sink->samples.clear();
  WINE_CHECK_EQ(source->Flush(key * kFrameTime), S_OK);
  for (int f = key; delivered && f < clip.frames; ++f) {
    delivered = WINE_CHECK_EQ(
        source->Deliver(coded[f].bytes.data(), static_cast<long>(coded[f].bytes.size()),
                        f * kFrameTime, (f + 1) * kFrameTime, coded[f].key, f < target, f == key),
        S_OK);
  }
  WINE_CHECK_EQ(source->EndOfStream(), S_OK);
  CheckPlayed(*sink.p, clip, output, reference, target);
  WINE_CHECK_EQ(sink->flushes, 1);
  WINE_CHECK_EQ(sink->ends_of_stream, 1);
}

void PlayClip(const std::string& name, const AviClip& clip, const BITMAPINFOHEADER& format,
              const std::vector<CodedFrame>& coded, const PlayReference& reference) {
  const Output outputs[] = {{"YUY2", MEDIASUBTYPE_YUY2, 2},
                            {"RGB24", MEDIASUBTYPE_RGB24, 3},
                            {"RGB32", MEDIASUBTYPE_RGB32, 4}};
  const std::vector<Picture>* pictures[] = {&reference.yuy2, &reference.rgb24, &reference.rgb32};
  for (int i = 0; i < 3; ++i) {
    const std::string what = "play " + name + " through the AVI Decompressor as " + outputs[i].name;
    RunCase(what.c_str(), [&] {
      if (WINE_CHECK_EQ(coded.size(), clip.frames) &&
          WINE_CHECK_EQ(pictures[i]->size(), clip.frames))
        PlayCase(clip, format, coded, outputs[i], *pictures[i]);
    });
  }
}

// Pictures through the AVI Compressor and the mux; the file's bytes, empty on failure.
std::vector<std::uint8_t> Capture(const AviClip& clip, bool rgb, bool sync_points,
                                  const std::vector<Picture>& pictures) {
  const BITMAPINFOHEADER header =
      PictureHeader(clip.width, clip.height, rgb ? 24 : 16, rgb ? BI_RGB : kYuy2);
  Held<IGraphBuilder> graph;
  Held<IBaseFilter> compressor;
  Held<IBaseFilter> mux;
  Held<IConfigInterleaving> interleaving;
  if (!Create(CLSID_FilterGraph, &graph) || !FindCompressor(&compressor) ||
      !Create(CLSID_AviDest, &mux) ||
      !WINE_CHECK_EQ(mux->QueryInterface(IID_IConfigInterleaving,
                                         reinterpret_cast<void**>(interleaving.Out())),
                     S_OK) ||
      !WINE_CHECK_EQ(interleaving->put_Mode(INTERLEAVE_FULL), S_OK))
    return {};
  Held<PushSource> source(new PushSource(rgb ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2, header,
                                         kFrameTime, static_cast<long>(header.biSizeImage)));
  Held<SampleSink> sink(new SampleSink);
  if (!WINE_CHECK_EQ(graph->AddFilter(source.p, L"source"), S_OK) ||
      !WINE_CHECK_EQ(graph->AddFilter(compressor.p, L"compressor"), S_OK) ||
      !WINE_CHECK_EQ(graph->AddFilter(mux.p, L"mux"), S_OK) ||
      !WINE_CHECK_EQ(graph->AddFilter(sink.p, L"sink"), S_OK) ||
      !ConnectFilters(graph.p, source.p, compressor.p, "source to compressor") ||
      // The mux's output first: connecting it reconnects the mux's connected inputs, and the
      // platform's mux input then hands out an allocator it does not have (a null pointer).
      !ConnectFilters(graph.p, mux.p, sink.p, "mux to sink") ||
      !ConnectFilters(graph.p, compressor.p, mux.p, "compressor to mux"))
    return {};
  const bool running = RunGraph(graph.p);
  for (int f = 0; running && f < clip.frames; ++f) {
    if (!WINE_CHECK_EQ(
            source->Deliver(pictures[f].data(), static_cast<long>(pictures[f].size()),
                            f * kFrameTime, (f + 1) * kFrameTime, sync_points, false, f == 0),
            S_OK))
      break;
  }
  if (running) WINE_CHECK_EQ(source->EndOfStream(), S_OK);
  StopGraph(graph.p);  // the mux writes its headers and index
  return running ? sink->file : std::vector<std::uint8_t>{};
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Picture ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Picture> YuvSources(const AviClip& clip) {
  std::vector<Picture> pictures;
  for (int f = 0; f < clip.frames; ++f) pictures.push_back(Yuy2Picture(clip, f));
  return pictures;
}

std::vector<Picture> RgbSources(const AviClip& clip) {
  std::vector<Picture> pictures;
  for (int f = 0; f < clip.frames; ++f) pictures.push_back(Rgb24Picture(clip, f));
  return pictures;
}

// qcap's compressor asks the codec for a key frame (ICCOMPRESS_KEYFRAME) for every input
// sample marked as a sync point; a source that marks its raw pictures gets key frames only.
struct CaptureCase {
  const char* source;  // "yuy2" or "rgb"
  bool motion;
  bool sync_points;  // every raw picture marked a sync point
};
constexpr CaptureCase kCaptureCases[] = {{"yuy2", false, false},
                                         {"yuy2", true, false},
                                         {"rgb", false, false},
                                         {"rgb", true, false},
                                         {"yuy2", true, true}};

std::string CaptureName(const AviClip& clip, const CaptureCase& c) {
  return "capture-" + std::to_string(clip.width) + "x" + std::to_string(clip.height) + "-" +
         c.source + (c.motion ? "-motion" : "-key") + (c.sync_points ? "-sync" : "");
}

bool DeltaFramesExpected(const CaptureCase& c) {
  return c.motion && !c.sync_points;
}

// Every captured file: the platform's reader finds every frame, its index marks every frame a
// key frame without inter-frame coding, and with it frame 0 and not all; the frames decode
// through the compression manager (non-key frames marked) to the source, RGB through YUY2.
void CheckCaptured(const std::string& path, const AviClip& clip, const CaptureCase& c,
                   const std::vector<Picture>& sources) {
  OpenedVideo video;
  if (!OpenVideoFile(path.c_str(), &video)) return;
  WINE_CHECK_EQ(video.format.biCompression, kOvrx);
  WINE_CHECK_EQ(video.length, clip.frames);
  const std::vector<CodedFrame> coded = ReadCodedFrames(video, clip.frames);
  BITMAPINFOHEADER format = video.format;
  CloseVideo(&video);
  if (!WINE_CHECK_EQ(coded.size(), clip.frames)) return;
  WINE_CHECK(coded[0].key);
  if (DeltaFramesExpected(c)) {
    WINE_CHECK(CountKeyFrames(coded) < clip.frames);
  } else {
    WINE_CHECK_EQ(CountKeyFrames(coded), clip.frames);
  }
  const bool rgb = std::string(c.source) == "rgb";
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_DECOMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  const BITMAPINFOHEADER out =
      PictureHeader(clip.width, clip.height, rgb ? 24 : 16, rgb ? BI_RGB : kYuy2);
  const std::vector<Picture> pictures = DecompressFrames(codec, format, out, coded);
  ICClose(codec);
  std::vector<Picture> expected;
  for (const Picture& source : sources)
    expected.push_back(rgb ? Rgb24ThroughYuy2(clip, source) : source);
  CheckSamePictures(pictures, expected);
}

// Every capture case for every clip; with keep the files stay in dir for the tool, listed.
void RunCaptureCases(const std::string& dir, bool keep) {
  std::string list;
  for (const AviClip& clip : kClips) {
    for (const CaptureCase& c : kCaptureCases) {
      const std::string name = CaptureName(clip, c);
      const std::string path = dir + "\\" + name + ".avi";
      RunCase(name.c_str(), [&] {
        SetMotion(c.motion, false);
        const bool rgb = std::string(c.source) == "rgb";
        const std::vector<Picture> sources = rgb ? RgbSources(clip) : YuvSources(clip);
        const std::vector<std::uint8_t> file = Capture(clip, rgb, c.sync_points, sources);
        ClearProfiles();
        if (!WINE_CHECK(!file.empty()) || !WINE_CHECK(WriteBytes(path, file))) return;
        CheckCaptured(path, clip, c, sources);
        if (!keep) DeleteFileA(path.c_str());
      });
      list += name + " " + c.source + " " + std::to_string(clip.width) + "x" +
              std::to_string(clip.height) + " " + std::to_string(clip.frames) + " " +
              (DeltaFramesExpected(c) ? "some" : "all") + "\n";
    }
  }
  if (keep) WINE_CHECK(WriteFileBytes(dir + "\\capture-files.txt", list));
}

// Frames coded through the compression manager with inter-frame coding, played against their
// sources.
void RunPlayCases() {
  for (const AviClip& clip : kClips) {
    SetMotion(true, false);
    HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
    if (!WINE_CHECK(codec != nullptr)) return;
    const std::vector<Picture> sources = YuvSources(clip);
    BITMAPINFOHEADER format{};
    const std::vector<CodedFrame> coded =
        CompressFrames(codec, PictureHeader(clip.width, clip.height, 16, kYuy2), sources, &format);
    ICClose(codec);
    ClearProfiles();
    PlayClip(ClipName(clip) + " (coded here)", clip, format, coded,
             ReferenceFromYuy2(clip, sources));
  }
}

// The tool's files played against the tool's decodes: YUY2, its RGB24 rows (top-down R, G, B),
// and RGB32 as the codec converts the YUY2 decode.
void RunToolPlayCases(const std::string& dir) {
  for (const AviClip& clip : kClips) {
    const std::string base = dir + "\\" + ClipName(clip);
    OpenedVideo video;
    if (!OpenVideoFile((base + ".avi").c_str(), &video)) continue;
    const std::vector<CodedFrame> coded = ReadCodedFrames(video, clip.frames);
    const BITMAPINFOHEADER format = video.format;
    CloseVideo(&video);
    const Picture yuy2 = ReadBytes(base + "-decoded.yuy2");
    const Picture rgb = ReadBytes(base + "-decoded.rgb");
    const std::size_t yuy2_bytes = Yuy2Size(clip);
    const std::size_t rgb_bytes = static_cast<std::size_t>(clip.width) * clip.height * 3;
    if (!WINE_CHECK_EQ(yuy2.size(), yuy2_bytes * clip.frames) ||
        !WINE_CHECK_EQ(rgb.size(), rgb_bytes * clip.frames))
      continue;
    std::vector<Picture> frames;
    for (int f = 0; f < clip.frames; ++f)
      frames.emplace_back(yuy2.begin() + static_cast<std::ptrdiff_t>(f * yuy2_bytes),
                          yuy2.begin() + static_cast<std::ptrdiff_t>((f + 1) * yuy2_bytes));
    PlayReference reference = ReferenceFromYuy2(clip, frames);
    const std::size_t stride = Rgb24Stride(clip.width);
    for (int f = 0; f < clip.frames; ++f) {
      Picture bitmap(Rgb24Size(clip), 0);
      const std::uint8_t* rows = rgb.data() + f * rgb_bytes;
      for (int y = 0; y < clip.height; ++y) {
        const std::uint8_t* from = rows + static_cast<std::size_t>(y) * clip.width * 3;
        std::uint8_t* to = bitmap.data() + (clip.height - 1 - y) * stride;
        for (int x = 0; x < clip.width; ++x) {
          to[x * 3] = from[x * 3 + 2];
          to[x * 3 + 1] = from[x * 3 + 1];
          to[x * 3 + 2] = from[x * 3];
        }
      }
      reference.rgb24[f] = std::move(bitmap);
    }
    PlayClip(ClipName(clip) + " (the tool's)", clip, format, coded, reference);
  }
}

void WriteSources(const std::string& dir) {
  for (const AviClip& clip : kClips) {
    std::string yuy2;
    std::string rgb;
    for (int f = 0; f < clip.frames; ++f) {
      yuy2 += PictureBytes(Yuy2Picture(clip, f));
      AppendRgbRows(clip, Rgb24Picture(clip, f), &rgb);
    }
    WINE_CHECK(WriteFileBytes(dir + "\\" + ClipName(clip) + ".yuy2", yuy2));
    WINE_CHECK(WriteFileBytes(dir + "\\" + ClipName(clip) + ".rgb", rgb));
  }
}

std::string TemporaryFolder() {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, base);
  std::string dir =
      std::string(base, length) + "ovidrax-directshow-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (!(argc == 1 || (argc == 3 && (mode == "sources" || mode == "play" || mode == "capture")))) {
    std::printf("usage: directshow_wine_test [sources DIR | play DIR | capture DIR]\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  ClearProfiles();
  AVIFileInit();
  if (argc == 1) {
    RunPlayCases();
    const std::string dir = TemporaryFolder();
    RunCaptureCases(dir, false);
    RemoveDirectoryA(dir.c_str());
  } else if (mode == "sources") {
    WriteSources(argv[2]);
  } else if (mode == "play") {
    RunToolPlayCases(argv[2]);
  } else {
    RunCaptureCases(argv[2], true);
  }
  AVIFileExit();
  ClearProfiles();
  CoUninitialize();
  return WineExitCode();
}

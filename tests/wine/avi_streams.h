// SPDX-License-Identifier: BSD-2-Clause
// The platform's AVI library as the tests use it: video files written from pre-compressed frames
// or through the library's compressed stream, opened again, their chunks and key-frame flags read
// back, and pictures fetched through its frame getter.
#pragma once

#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/wine/avi_pictures.h"
#include "tests/wine/wine_check.h"
#include "tests/wine/wine_codec.h"

struct FrameRate {
  DWORD rate;
  DWORD scale;
};

inline AVISTREAMINFOA VideoStreamInfo(const AviClip& clip, FrameRate rate, DWORD handler,
                                      DWORD buffer_size) {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = handler;
  info.dwRate = rate.rate;
  info.dwScale = rate.scale;
  info.dwSuggestedBufferSize = buffer_size;
  info.dwQuality = static_cast<DWORD>(-1);
  SetRect(&info.rcFrame, 0, 0, clip.width, clip.height);
  return info;
}

// A new file with one video stream; false (after a failed check) when the library refuses.
inline bool CreateVideoFile(const char* path, const AVISTREAMINFOA& info, PAVIFILE* file,
                            PAVISTREAM* stream) {
  DeleteFileA(path);
  *file = nullptr;
  *stream = nullptr;
  if (!WINE_CHECK_EQ(AVIFileOpenA(file, path, OF_CREATE | OF_WRITE, nullptr), AVIERR_OK))
    return false;
  AVISTREAMINFOA copy = info;
  if (!WINE_CHECK_EQ(AVIFileCreateStreamA(*file, stream, &copy), AVIERR_OK)) {
    AVIFileRelease(*file);
    *file = nullptr;
    return false;
  }
  return true;
}

inline void CloseVideoFile(PAVIFILE file, PAVISTREAM stream) {
  if (stream != nullptr) AVIStreamRelease(stream);
  if (file != nullptr) AVIFileRelease(file);
}

// Pre-compressed frames stored with AVIStreamWrite, each with its key-frame flag.
inline bool WriteCodedFile(const char* path, const AviClip& clip, FrameRate rate,
                           BITMAPINFOHEADER format, const std::vector<CodedFrame>& coded) {
  DWORD largest = 0;
  for (const CodedFrame& frame : coded)
    largest = frame.bytes.size() > largest ? static_cast<DWORD>(frame.bytes.size()) : largest;
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  if (!CreateVideoFile(path, VideoStreamInfo(clip, rate, kOvrx, largest), &file, &stream))
    return false;
  bool ok = WINE_CHECK_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), AVIERR_OK);
  for (std::size_t f = 0; ok && f < coded.size(); ++f) {
    LONG written = 0;
    LONG bytes = 0;
    ok = WINE_CHECK_EQ(AVIStreamWrite(stream, static_cast<LONG>(f), 1,
                                      const_cast<std::uint8_t*>(coded[f].bytes.data()),
                                      static_cast<LONG>(coded[f].bytes.size()),
                                      coded[f].key ? AVIIF_KEYFRAME : 0, &written, &bytes),
                       AVIERR_OK) &&
         WINE_CHECK_EQ(written, 1) && WINE_CHECK_EQ(bytes, coded[f].bytes.size());
  }
  CloseVideoFile(file, stream);
  return ok;
}

// RGB24 bitmaps compressed by the library's compressed stream with the codec, into a stream
// created as the platform's samples do (no handler named). This host asks the codec for a key
// frame at every frame (ICCOMPRESS_KEYFRAME), as the codec announces no temporal capability.
inline bool WriteThroughCompressedStream(const char* path, const AviClip& clip, FrameRate rate,
                                         const std::vector<Picture>& rgb) {
  PAVIFILE file = nullptr;
  PAVISTREAM raw = nullptr;
  if (!CreateVideoFile(path, VideoStreamInfo(clip, rate, 0, static_cast<DWORD>(Rgb24Size(clip))),
                       &file, &raw))
    return false;
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeVIDEO;
  options.fccHandler = kOvrx;
  options.dwQuality = ICQUALITY_DEFAULT;
  options.dwFlags = AVICOMPRESSF_VALID;
  PAVISTREAM compressed = nullptr;
  bool ok = WINE_CHECK_EQ(AVIMakeCompressedStream(&compressed, raw, &options, nullptr), AVIERR_OK);
  if (ok) {
    BITMAPINFOHEADER in = PictureHeader(clip.width, clip.height, 24, BI_RGB);
    ok = WINE_CHECK_EQ(AVIStreamSetFormat(compressed, 0, &in, sizeof in), AVIERR_OK);
  }
  // The counts this stream answers are not checked: this host's stream reports the compressed
  // byte count as the number of samples written. The file's length is checked on reading.
  for (std::size_t f = 0; ok && f < rgb.size(); ++f) {
    ok = WINE_CHECK_EQ(AVIStreamWrite(compressed, static_cast<LONG>(f), 1,
                                      const_cast<std::uint8_t*>(rgb[f].data()),
                                      static_cast<LONG>(rgb[f].size()), 0, nullptr, nullptr),
                       AVIERR_OK);
  }
  if (compressed != nullptr) AVIStreamRelease(compressed);
  CloseVideoFile(file, raw);
  return ok;
}

// An existing file's first video stream with its stream header and format.
struct OpenedVideo {
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  AVIFILEINFOA file_info{};  // dwLength: the main header's frame count
  AVISTREAMINFOA info{};
  BITMAPINFOHEADER format{};
  LONG length = 0;  // the stream header's
};

inline bool OpenVideoFile(const char* path, OpenedVideo* video) {
  *video = OpenedVideo{};
  if (!WINE_CHECK_EQ(AVIFileOpenA(&video->file, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr),
                     AVIERR_OK)) {
    std::printf("  cannot open %s\n", path);
    video->file = nullptr;
    return false;
  }
  WINE_CHECK_EQ(AVIFileInfoA(video->file, &video->file_info, sizeof video->file_info), AVIERR_OK);
  if (!WINE_CHECK_EQ(AVIFileGetStream(video->file, &video->stream, streamtypeVIDEO, 0), AVIERR_OK))
    return false;
  WINE_CHECK_EQ(AVIStreamInfoA(video->stream, &video->info, sizeof video->info), AVIERR_OK);
  LONG size = 0;
  WINE_CHECK_EQ(AVIStreamReadFormat(video->stream, 0, nullptr, &size), AVIERR_OK);
  if (!WINE_CHECK(size >= static_cast<LONG>(sizeof video->format))) return false;
  std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
  WINE_CHECK_EQ(AVIStreamReadFormat(video->stream, 0, format.data(), &size), AVIERR_OK);
  std::memcpy(&video->format, format.data(), sizeof video->format);
  video->length = AVIStreamLength(video->stream);
  return true;
}

inline void CloseVideo(OpenedVideo* video) {
  CloseVideoFile(video->file, video->stream);
  *video = OpenedVideo{};
}

// The first count chunks of the stream in order, with the key-frame flags of the file's index.
inline std::vector<CodedFrame> ReadCodedFrames(const OpenedVideo& video, LONG count) {
  std::vector<CodedFrame> coded;
  const LONG start = AVIStreamStart(video.stream);
  for (LONG f = start; f < start + count; ++f) {
    LONG bytes = 0;
    if (!WINE_CHECK_EQ(AVIStreamRead(video.stream, f, 1, nullptr, 0, &bytes, nullptr), AVIERR_OK))
      break;
    CodedFrame frame;
    frame.bytes.resize(static_cast<std::size_t>(bytes));
    LONG samples = 0;
    if (!WINE_CHECK_EQ(
            AVIStreamRead(video.stream, f, 1, frame.bytes.data(), bytes, &bytes, &samples),
            AVIERR_OK) ||
        !WINE_CHECK_EQ(samples, 1))
      break;
    frame.key = AVIStreamIsKeyFrame(video.stream, f) != FALSE;
    coded.push_back(std::move(frame));
  }
  return coded;
}

// The frames at the given positions through AVIStreamGetFrame, in that order, as pictures of the
// wanted format (the bits after the returned header), or with no format asked for (wanted
// absent) as players do, of the format the codec proposes, which must be delivered. A failed
// fetch ends the list.
inline std::vector<Picture> GetFrames(const OpenedVideo& video, const BITMAPINFOHEADER* wanted,
                                      const BITMAPINFOHEADER& delivered,
                                      const std::vector<LONG>& positions) {
  std::vector<Picture> pictures;
  BITMAPINFOHEADER asked = wanted != nullptr ? *wanted : BITMAPINFOHEADER{};
  PGETFRAME getter = AVIStreamGetFrameOpen(video.stream, wanted != nullptr ? &asked : nullptr);
  if (!WINE_CHECK(getter != nullptr)) return pictures;
  for (LONG f : positions) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(getter, f));
    if (!WINE_CHECK(header != nullptr)) {
      std::printf("  AVIStreamGetFrame failed at frame %ld\n", static_cast<long>(f));
      break;
    }
    if (!WINE_CHECK_EQ(header->biWidth, delivered.biWidth) ||
        !WINE_CHECK_EQ(header->biHeight, delivered.biHeight) ||
        !WINE_CHECK_EQ(header->biBitCount, delivered.biBitCount) ||
        !WINE_CHECK_EQ(header->biCompression, delivered.biCompression))
      break;
    const auto* bits = reinterpret_cast<const std::uint8_t*>(header) + header->biSize;
    pictures.emplace_back(bits, bits + delivered.biSizeImage);
  }
  AVIStreamGetFrameClose(getter);
  return pictures;
}

inline std::vector<LONG> ForwardPositions(int frames) {
  std::vector<LONG> positions;
  for (LONG f = 0; f < frames; ++f) positions.push_back(f);
  return positions;
}

// Every frame from the last to the first: each fetch seeks backwards.
inline std::vector<LONG> BackwardPositions(int frames) {
  std::vector<LONG> positions;
  for (LONG f = frames - 1; f >= 0; --f) positions.push_back(f);
  return positions;
}

inline std::vector<Picture> PicturesAt(const std::vector<Picture>& clip,
                                       const std::vector<LONG>& positions) {
  std::vector<Picture> pictures;
  for (LONG f : positions) pictures.push_back(clip[static_cast<std::size_t>(f)]);
  return pictures;
}

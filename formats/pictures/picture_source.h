// SPDX-License-Identifier: BSD-2-Clause
// The pictures to encode, from any of the input kinds, delivered in the layout the codec takes:
// YUY2 (top-down) for YUV4MPEG2, YUY2 and UYVY input; the platform's bottom-up 24-bit bitmap
// for RGB24 and PPM input; for AVI input, as avi_source.h says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/io/file_io.h"
#include "formats/pictures/avi_source.h"
#include "formats/pictures/source_description.h"
#include "formats/pictures/y4m.h"

enum class StreamKind { kY4m, kYuy2, kUyvy, kRgb24, kPpm };

// The kind named by --format, or by the file name's extension ("-" is YUV4MPEG2).
bool StreamKindFromName(const std::string& format, const std::string& path, StreamKind* kind,
                        std::string* error);
const char* StreamKindName(StreamKind kind);
// The file name's extension in lower case, without the dot ("" for none).
std::string Extension(const std::string& path);
// An AVI input: no --format (or --format avi), and the extension .avi or a regular file that
// starts as an AVI file does.
bool SourceIsAvi(const std::string& format, const std::string& path);

struct SourceOptions {
  std::string format;                        // --format, empty for the extension's
  std::uint32_t width = 0, height = 0;       // --size
  std::uint32_t rate_num = 0, rate_den = 0;  // --rate, 0 when not given
  std::uint64_t memory_bytes = 0;            // --memory: bounds an AVI's index; 0: no bound
};

struct PictureSource {
  StreamKind kind = StreamKind::kY4m;
  std::string path;
  std::FILE* in = nullptr;
  std::uint32_t width = 0, height = 0;
  std::uint32_t rate_num = 25, rate_den = 1;
  Y4mHeader y4m;
  bool rgb = false;                   // codec input is the 24-bit bitmap
  std::uint64_t picture_size = 0;     // bytes of one codec input picture
  std::uint64_t raw_frame_size = 0;   // bytes of one frame in the input stream
  std::uint64_t frames_expected = 0;  // from the file size when known, else 0
  std::uint64_t frames_read = 0;
  std::uint64_t bytes_read = 0;  // of the input stream, headers included
  // Why the input ended before its end: it stopped inside a frame, or a stop was asked. The
  // frames read before are whole; ReadSourcePicture reported kEnd.
  std::string cut;
  // Blank pictures delivered before the first one read (a reference that starts later than the
  // frames it is compared with).
  std::uint64_t lead_in = 0;
  std::vector<std::uint8_t> scratch;  // made by the first read of a picture
  // A regular file of YUV4MPEG2 or raw frames holds frame i at frames_start + i * raw_frame_size:
  // while positioned, its frames are handed out by position (ClaimSourceFrames). file_size: the
  // size last seen.
  bool positioned = false;
  PositionedReads reads;  // open while the source is
  std::uint64_t frames_start = 0;
  std::uint64_t file_size = 0;
  // PPM: a header already read (the first image's, at open); a printf pattern of file names.
  bool ppm_header_pending = false;
  std::string ppm_pattern;
  int ppm_next_index = 0;
  // An AVI input (kind then names its frames' layout: yuy2, uyvy or rgb24); null for the others.
  // Damage the reader found in the file, frames that could be read despite it.
  std::unique_ptr<AviSource> avi;
  std::vector<std::string> problems;
};

// Reads the headers only: nothing picture-sized is made before the first picture is read, so the
// codec can be asked about the size first.
bool OpenSource(const std::string& path, const SourceOptions& options, PictureSource& source,
                std::string* error);
// Reads the next picture into picture (picture_size bytes): kFrame, kEnd (see cut) or kError.
ReadStatus ReadSourcePicture(PictureSource& source, std::uint8_t* picture, std::string* error);
// The same in two steps, so that other threads can convert while the stream is read on.
// ReadSourceFrame reads the next frame as the stream stores it into frame (SourceFrameSize
// bytes); ConvertSourceFrame makes the codec's picture of it. Conversion reads nothing but the
// source's layout, so any number of threads may convert at once. For raw YUY2 the frame is the
// picture already (SourceFrameIsPicture).
std::uint64_t SourceFrameSize(const PictureSource& source);
bool SourceFrameIsPicture(const PictureSource& source);
ReadStatus ReadSourceFrame(PictureSource& source, std::uint8_t* frame, std::string* error);
void ConvertSourceFrame(const PictureSource& source, const std::uint8_t* frame,
                        std::uint8_t* picture);
// Reading by position, for a regular file of YUV4MPEG2 or raw frames (source.positioned after
// OpenSource), so that the threads that convert the frames read them too, each its own, at once.
// ClaimSourceFrames, on one thread and in order, hands out the next frames: up to wanted of them
// (*claimed), each whole in the file and, for YUV4MPEG2, behind a plain "FRAME" line; they count
// as read. At the first frame that is not such a frame (the end, a cut, per-frame parameters) or
// after a stop, positioned reading ends: ReadSourceFrame reads the stream on from that frame,
// exactly as it would have read it from the start. False (the reason in *error) when the stream
// cannot be set there. ReadSourceFrameAt reads a claimed frame (SourceFrameSize bytes) on any
// thread; kCut (the reason in *error) when the file has been cut short since, and then
// EndSourceAt ends the source before that frame.
bool ClaimSourceFrames(PictureSource& source, std::uint32_t wanted, std::uint32_t* claimed,
                       std::string* error);
ReadStatus ReadSourceFrameAt(const PictureSource& source, std::uint64_t frame_number,
                             std::uint8_t* frame, std::string* error);
void EndSourceAt(PictureSource& source, std::uint64_t frames, const std::string& cut);
// ReadSourcePictureAt reads a claimed frame by position and makes the codec's picture of it in
// picture (picture_size bytes), with the same answers and texts as ReadSourceFrameAt. A
// YUV4MPEG2 frame goes a band of rows at a time (its three planes' rows read into band, then
// converted), so the frame as the file stores it never lies whole in memory; a raw YUY2 frame is
// read straight into picture. band holds SourceBandSize bytes (0 for raw YUY2).
std::uint64_t SourceBandSize(const PictureSource& source);
ReadStatus ReadSourcePictureAt(const PictureSource& source, std::uint64_t frame_number,
                               std::uint8_t* band, std::uint8_t* picture, std::string* error);
void CloseSource(PictureSource& source);
SourceDescription DescribeSource(const PictureSource& source);

// A printf pattern of numbered file names ("frame%04d.ppm"): one integer conversion, no other %.
bool IsNumberedPattern(const std::string& path);
std::string NumberedName(const std::string& pattern, int index);

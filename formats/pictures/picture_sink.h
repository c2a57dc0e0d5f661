// SPDX-License-Identifier: BSD-2-Clause
// Where decoded pictures go: a YUV4MPEG2 stream (4:2:2, or 4:2:0 again when the clip came from
// 4:2:0, with the source's header fields), raw YUY2 or UYVY, raw RGB24 rows, or a PPM stream.
// The codec delivers YUY2 or the 24-bit bottom-up bitmap; the sink rearranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/io/file_io.h"
#include "formats/pictures/picture_source.h"
#include "formats/pictures/source_description.h"
#include "formats/pictures/y4m.h"

struct PictureSink {
  StreamKind kind = StreamKind::kY4m;
  OutputFile out;
  std::uint32_t width = 0, height = 0;
  Y4mHeader y4m;
  PictureKind codec_picture = PictureKind::kYuy2;  // what the sink needs from the codec
  std::uint64_t codec_picture_size = 0;
  std::vector<std::uint8_t> scratch;  // WriteSinkPicture's frame, made at its first picture
  bool header_written = false;
  // PPM to numbered files ("back%04d.ppm"): one file per picture, counting from 0.
  std::string pattern;
  int next_index = 0;
  bool force = false;
};

// What the sink asks of the codec, for a format or output name (no file is touched).
bool SinkPictureKind(const std::string& format, const std::string& path, PictureKind* picture,
                     StreamKind* kind, std::string* error);

// pictures: how many will be written (numbered files that exist are refused up front).
bool OpenSink(const std::string& path, const std::string& format, bool force, std::uint32_t width,
              std::uint32_t height, std::uint32_t rate, std::uint32_t scale,
              const SourceDescription& source, std::uint64_t pictures, PictureSink& sink,
              std::string* error);
bool WriteSinkPicture(PictureSink& sink, const std::uint8_t* picture, std::string* error);
// The same in two steps, so that other threads can rearrange while pictures are written:
// ArrangeSinkPicture makes the sink's bytes of a codec picture (SinkFrameSize bytes) and reads
// nothing but the sink's layout, so any number of threads may arrange at once; WriteSinkFrame
// writes them (with the stream's header and the frame's own header where the format has them).
std::uint64_t SinkFrameSize(const PictureSink& sink);
void ArrangeSinkPicture(const PictureSink& sink, const std::uint8_t* picture, std::uint8_t* frame);
bool WriteSinkFrame(PictureSink& sink, const std::uint8_t* frame, std::string* error);
bool CommitSink(PictureSink& sink, std::string* error);
void AbandonSink(PictureSink& sink);

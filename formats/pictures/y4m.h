// SPDX-License-Identifier: BSD-2-Clause
// YUV4MPEG2 streams: the header line, the per-frame "FRAME" lines, and the planes.
// Accepted: 8-bit 4:2:0 (C420, C420jpeg, C420mpeg2, C420paldv, and no C tag, which means
// C420jpeg) and C422, even widths. Refused with a reason: 4:4:4, 4:1:1, monochrome, alpha and
// high bit depths, odd widths. Every other header field (interlace I, aspect A, colour range and
// other X extensions) is kept in order as text so it can be written back unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/pictures/picture_layout.h"

struct Y4mHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rate_num = 25;
  std::uint32_t rate_den = 1;
  ChromaLayout chroma = ChromaLayout::k420;
  // The fields other than W, H and F, space-separated in their original order ("Ip A1:1 C420mpeg2
  // XCOLORRANGE=LIMITED"); a C tag is always present here (C420jpeg is added when absent).
  std::string fields;
};

// Parses a header line without its trailing newline; false with a reason.
bool ParseY4mHeader(const std::string& line, Y4mHeader* header, std::string* error);
std::string FormatY4mHeader(const Y4mHeader& header);  // with the trailing newline
// Replaces the C tag in fields (for writing a stream in another chroma layout).
std::string WithChromaTag(const std::string& fields, const std::string& tag);

// Reads the header line of a stream; false with a reason.
bool ReadY4mHeader(std::FILE* in, Y4mHeader* header, std::string* error);
// kCut: the stream ends inside a frame (the reason in *error); the frames before it are whole.
enum class ReadStatus { kFrame, kEnd, kCut, kError };
// Reads one frame's planes into planar (PlanarSize bytes). Per-frame parameters ("FRAME Ib") are
// refused: AVI keeps one description for the whole stream.
ReadStatus ReadY4mFrame(std::FILE* in, const Y4mHeader& header, std::uint8_t* planar,
                        std::uint64_t frame_number, std::string* error);
// Why a stream stopped inside the planes of a frame, got of its size bytes read.
std::string Y4mPlanesCutText(std::uint64_t frame_number, std::uint64_t got, std::uint64_t size);
// Why a stream stopped inside the FRAME line of a frame.
std::string Y4mFrameLineCutText(std::uint64_t frame_number);
bool WriteY4mFrame(std::FILE* out, const std::uint8_t* planar, std::uint64_t size);

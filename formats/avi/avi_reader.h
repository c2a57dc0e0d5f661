// SPDX-License-Identifier: BSD-2-Clause
// Reads the first video stream of an AVI file: its headers and the position, size and key-frame
// flag of every frame. Takes the OpenDML super index when it is sound, else the legacy "idx1"
// (plus a scan of any "AVIX" segments), else a scan of the "movi" lists; chunk ids "nndb" and
// "nndc", "JUNK" and other unknown chunks, odd sizes with their pad byte, and "rec " lists.
//
// Nothing is trusted: every size and offset is checked against its parent and the file. What
// cannot be read is reported in problems, naming it; frames past a truncation are dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/avi/avi_layout.h"

struct AviFrame {
  std::uint64_t offset;  // of the data
  std::uint32_t size;
  bool keyframe;
};

// Frame number i of a list (below its size, so it fits the address space also where size_t is
// 32 bits wide).
inline const AviFrame& FrameAt(const std::vector<AviFrame>& frames, std::uint64_t i) {
  return frames[static_cast<std::size_t>(i)];
}

enum class AviIndexSource { kOpenDml, kLegacy, kScan };

struct AviStreamSummary {
  std::uint32_t type = 0;  // "vids", "auds", ...
  std::uint32_t handler = 0;
};

struct AviFile {
  std::uint64_t file_size = 0;
  AviVideoFormat video;
  int video_stream = -1;  // stream number of the video stream
  std::vector<AviStreamSummary> streams;
  std::uint32_t header_frames = 0;  // frame count the headers announce
  std::uint32_t riff_segments = 0;
  AviIndexSource index_source = AviIndexSource::kScan;
  std::vector<AviFrame> frames;
  std::vector<std::string> problems;  // damage found; empty for a sound file
  std::vector<std::string> notes;     // remarks that are not damage (no index, for instance)
};

// False (with the reason in *error) when the file is not an AVI or has no readable video stream
// header; otherwise true, with any damage listed in file.problems. At most max_frames frames are
// listed (the rest named as a problem), so that a file of empty chunks costs no more memory
// than that many.
bool ReadAvi(std::FILE* input, AviFile& file, std::string* error,
             std::uint64_t max_frames = UINT64_MAX);
// Opens path and reads it as above: the open file, or null with "path: reason" in *error.
std::FILE* OpenAvi(const std::string& path, AviFile& file, std::string* error,
                   std::uint64_t max_frames = UINT64_MAX);
// The frames an index may list within memory_bytes (0: no bound), for ReadAvi's max_frames: its
// lists take up to about 48 bytes a frame while the index is checked.
std::uint64_t MaxFramesWithin(std::uint64_t memory_bytes);

const char* IndexSourceName(AviIndexSource source);

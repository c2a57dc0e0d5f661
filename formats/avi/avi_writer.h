// SPDX-License-Identifier: BSD-2-Clause
// Writes one video stream into an AVI file: a RIFF "AVI " segment with the headers, a "movi"
// list and a legacy "idx1", then as many RIFF "AVIX" segments as the size needs, each with its
// "movi" list; every segment carries an "ix00" standard index, and the stream header list an
// "indx" super index over them (OpenDML), so files grow past 1 GB and 4 GB. The format's video
// properties, when given, go into a "vprp" chunk after the super index.
//
// The output must be seekable: the headers are patched when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/avi/avi_layout.h"
#include "formats/avi/opendml_index.h"

inline constexpr std::uint64_t kDefaultSegmentLimit = 1ull << 30;  // bytes per RIFF segment
inline constexpr std::uint32_t kSuperIndexCapacity = 256;          // segments per file

struct AviWriter {
  std::FILE* file = nullptr;
  AviVideoFormat format;
  std::uint64_t segment_limit = kDefaultSegmentLimit;

  std::uint64_t position = 0;    // end of what is written
  std::uint64_t riff_start = 0;  // header offset of the open RIFF segment
  std::uint64_t movi_start = 0;  // header offset of its "movi" list
  bool first_segment = true;
  std::vector<StandardIndexEntry> segment_entries;  // frames of the open segment
  std::vector<std::uint8_t> legacy_index;           // idx1 payload, first segment only
  std::vector<SuperIndexEntry> super_entries;
  std::uint32_t frames_total = 0;
  std::uint32_t frames_in_first = 0;
  std::uint32_t max_frame_size = 0;
  std::uint64_t frame_bytes_total = 0;
  // Offsets of header fields patched at the end.
  std::uint64_t avih_offset = 0, strh_offset = 0, indx_offset = 0, dmlh_offset = 0;
  bool failed = false;
};

// Writes the headers. segment_limit bounds every RIFF segment (default 1 GB; tests set it low).
bool AviWriterOpen(AviWriter& writer, std::FILE* file, const AviVideoFormat& format,
                   std::uint64_t segment_limit, std::string* error);
bool AviWriterAddFrame(AviWriter& writer, const std::uint8_t* data, std::uint32_t size,
                       bool keyframe, std::string* error);
// Closes the last segment and patches the headers; the file stays open.
bool AviWriterFinish(AviWriter& writer, std::string* error);

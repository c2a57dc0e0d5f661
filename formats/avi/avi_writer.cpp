// SPDX-License-Identifier: BSD-2-Clause
#include "formats/avi/avi_writer.h"

#include <algorithm>

#include "formats/io/file_io.h"

namespace {

// Streams video frames into a growing AVI file and fixes up sizes and counts by seeking back.
// AviWriterOpen writes the headers with placeholder counts and an empty super index, then opens
// the first movi list. AviWriterAddFrame appends a chunk and its index entry, closing the segment
// and opening another when the next frame would pass the limit. AviWriterFinish closes the last
// segment and rewrites the header payloads in place. Every step shares one AviWriter, whose
// position must equal the file's end, and offsets count from the file's start.
constexpr std::uint32_t kChunkHeader = 8;
constexpr std::uint32_t kListHeader = 12;

// Marks the writer as failed for good: later calls to add a frame or finish return false at once
// and leave *error alone, so the first reason must be kept by the caller.
bool Fail(AviWriter& w, std::string* error, const std::string& what) {
  w.failed = true;
  *error = what;
  return false;
}

// Position advances only after a full write. After a short write it no longer matches the file, so
// callers must give up rather than go on.
bool Emit(AviWriter& w, const void* data, std::size_t size) {
  if (!WriteFully(w.file, data, size)) return false;
  w.position += size;
  return true;
}

bool EmitHeader(AviWriter& w, std::uint32_t id, std::uint32_t size) {
  std::uint8_t h[8];
  PutU32(h, id);
  PutU32(h + 4, size);
  return Emit(w, h, 8);
}

bool EmitList(AviWriter& w, std::uint32_t id, std::uint32_t size, std::uint32_t type) {
  std::uint8_t h[12];
  PutU32(h, id);
  PutU32(h + 4, size);
  PutU32(h + 8, type);
  return Emit(w, h, 12);
}

// The chunk's header, its payload and the pad byte that keeps the next chunk at an even offset.
bool EmitChunk(AviWriter& w, std::uint32_t id, const std::uint8_t* payload, std::uint32_t size) {
  if (!EmitHeader(w, id, size)) return false;
  if (!Emit(w, payload, size)) return false;
  if (size % 2 != 0) {
    const std::uint8_t pad = 0;
    return Emit(w, &pad, 1);
  }
  return true;
}

bool EmitChunk(AviWriter& w, std::uint32_t id, const std::vector<std::uint8_t>& payload) {
  return EmitChunk(w, id, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

// Size as it occupies the file, rounded up to even: 5 gives (5 + 1) & ~1 = 6, and 6 stays 6. It
// must agree with the pad byte EmitChunk adds, or the precomputed list sizes would be off.
std::uint32_t Padded(std::size_t size) {
  return static_cast<std::uint32_t>((size + 1) & ~std::size_t{1});
}

// Rewrites bytes at offset and returns to the end of the file.
bool Patch(AviWriter& w, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (!SeekTo(w.file, offset) || !WriteFully(w.file, data, size)) return false;
  return SeekTo(w.file, w.position);
}

// Used for the size fields of lists, which sit 4 bytes after the list's header offset.
bool PatchU32(AviWriter& w, std::uint64_t offset, std::uint32_t value) {
  std::uint8_t b[4];
  PutU32(b, value);
  return Patch(w, offset, b, 4);
}

std::vector<std::uint8_t> MainHeader(const AviWriter& w) {
  std::vector<std::uint8_t> h(kAvihSize, 0);
  const AviVideoFormat& f = w.format;
  // Microseconds per frame; adding rate / 2 rounds to nearest. With rate 30000 and scale 1001 this
  // is 1001015000 / 30000 = 33367, where plain division would give 33366. A zero rate yields 0.
  const std::uint64_t us = f.rate == 0 ? 0 : (1000000ull * f.scale + f.rate / 2) / f.rate;
  PutU32(&h[0], static_cast<std::uint32_t>(std::min<std::uint64_t>(us, 0xffffffffu)));
  // Average over the frames so far: 100 frames totalling 1000000 bytes at rate 25, scale 1 give
  // 250000. With no frames yet, as when the headers are first written, it is 0.
  const std::uint64_t bytes_per_second =
      w.frames_total == 0 || f.scale == 0
          ? 0
          : w.frame_bytes_total * f.rate / (static_cast<std::uint64_t>(w.frames_total) * f.scale);
  PutU32(&h[4], static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_per_second, 0xffffffffu)));
  PutU32(&h[8], 0);
  PutU32(&h[12], kAvifHasIndex);
  // Counts the first RIFF segment only, and is 0 until CloseSegment has run once; the total over
  // all segments goes into the stream header and dmlh.
  PutU32(&h[16], w.frames_in_first);
  PutU32(&h[20], 0);
  PutU32(&h[24], 1);
  PutU32(&h[28], w.max_frame_size + 8);
  PutU32(&h[32], f.width);
  PutU32(&h[36], f.height);
  return h;
}

std::vector<std::uint8_t> StreamHeader(const AviWriter& w) {
  std::vector<std::uint8_t> h(kStrhSize, 0);
  const AviVideoFormat& f = w.format;
  PutU32(&h[0], kVids);
  PutU32(&h[4], f.handler);
  PutU32(&h[20], f.scale);
  PutU32(&h[24], f.rate);
  PutU32(&h[28], 0);
  PutU32(&h[32], w.frames_total);
  PutU32(&h[36], w.max_frame_size);
  PutU32(&h[40], 0xffffffffu);  // quality: default
  PutU32(&h[44], 0);            // sample size: varies
  PutU16(&h[52], std::min<std::uint32_t>(f.width, 0xffff));
  PutU16(&h[54], std::min<std::uint32_t>(f.height, 0xffff));
  return h;
}

std::vector<std::uint8_t> DmlHeader(const AviWriter& w) {
  std::vector<std::uint8_t> h(kDmlhSize, 0);
  PutU32(&h[0], w.frames_total);
  return h;
}

// Both sizes are written as 0 and filled in by CloseSegment, which finds them through riff_start
// and movi_start.
bool OpenSegment(AviWriter& w) {
  w.riff_start = w.position;
  if (!EmitList(w, kRiff, 0, kAvixType)) return false;
  w.movi_start = w.position;
  return EmitList(w, kList, 0, kMovi);
}

// Bytes CloseSegment will add for this many entries. A frame costs 8 + 16 = 24 index bytes in the
// first segment and 8 in later ones.
std::uint64_t SegmentIndexBytes(const AviWriter& w, std::size_t entries) {
  std::uint64_t bytes = kChunkHeader + kStandardIndexHeaderSize + 8ull * entries;
  if (w.first_segment) bytes += kChunkHeader + 16ull * entries;
  return bytes;
}

// Writes the segment's ix00 (inside movi), closes movi, writes idx1 for the first segment and
// closes the RIFF.
bool CloseSegment(AviWriter& w) {
  const std::uint64_t ix_offset = w.position;
  const std::vector<std::uint8_t> ix =
      BuildStandardIndex(kVideoChunk, w.riff_start, w.segment_entries);
  if (!EmitChunk(w, kVideoIndex, ix)) return false;
  if (w.super_entries.size() >= kSuperIndexCapacity) return false;
  w.super_entries.push_back({ix_offset, static_cast<std::uint32_t>(kChunkHeader + ix.size()),
                             static_cast<std::uint32_t>(w.segment_entries.size())});
  // The size excludes the list's own 8-byte header. It is patched after ix00, which belongs to
  // movi, and before idx1, which follows it.
  if (!PatchU32(w, w.movi_start + 4, static_cast<std::uint32_t>(w.position - w.movi_start - 8)))
    return false;
  if (w.first_segment) {
    if (!EmitChunk(w, kIdx1, w.legacy_index)) return false;
    w.legacy_index.clear();
    w.legacy_index.shrink_to_fit();
    w.frames_in_first = static_cast<std::uint32_t>(w.segment_entries.size());
  }
  if (!PatchU32(w, w.riff_start + 4, static_cast<std::uint32_t>(w.position - w.riff_start - 8)))
    return false;
  // The entries are cleared only now because the index, the super index entry and frames_in_first
  // were all taken from them.
  w.segment_entries.clear();
  w.first_segment = false;
  return true;
}

}  // namespace

bool AviWriterOpen(AviWriter& w, std::FILE* file, const AviVideoFormat& format,
                   std::uint64_t segment_limit, std::string* error) {
  w = AviWriter{};
  w.file = file;
  w.format = format;
  w.segment_limit = segment_limit;
  if (format.format.size() < 40)
    return Fail(w, error, "internal: stream format shorter than 40 bytes");

  const std::uint32_t strf_size = Padded(format.format.size());
  const std::uint32_t indx_size = SuperIndexPayloadSize(kSuperIndexCapacity);
  // Each list size starts with 4 for its type code and adds header plus padded payload per chunk.
  // These sums must match what is emitted below, since unlike the RIFF and movi sizes they are
  // never patched.
  std::uint32_t strl_size =
      4 + kChunkHeader + kStrhSize + kChunkHeader + strf_size + kChunkHeader + indx_size;
  if (!format.video_properties.empty())
    strl_size += kChunkHeader + Padded(format.video_properties.size());
  const std::uint32_t odml_size = 4 + kChunkHeader + kDmlhSize;
  std::uint32_t hdrl_size = 4 + kChunkHeader + kAvihSize + 8 + strl_size + 8 + odml_size;
  if (!format.source_description.empty())
    hdrl_size += kChunkHeader + Padded(format.source_description.size());

  bool ok = EmitList(w, kRiff, 0, kAviType) && EmitList(w, kList, hdrl_size, kHdrl);
  w.avih_offset = w.position + 8;
  ok = ok && EmitChunk(w, kAvih, MainHeader(w)) && EmitList(w, kList, strl_size, kStrl);
  w.strh_offset = w.position + 8;
  ok = ok && EmitChunk(w, kStrh, StreamHeader(w)) && EmitChunk(w, kStrf, format.format);
  w.indx_offset = w.position + 8;
  // Reserves the full-capacity table with no entries, so the finished index can overwrite it
  // without moving anything after it.
  ok = ok && EmitChunk(w, kIndx, BuildSuperIndex(kVideoChunk, {}, kSuperIndexCapacity));
  if (ok && !format.video_properties.empty()) ok = EmitChunk(w, kVprp, format.video_properties);
  ok = ok && EmitList(w, kList, odml_size, kOdml);
  w.dmlh_offset = w.position + 8;
  ok = ok && EmitChunk(w, kDmlh, DmlHeader(w));
  if (ok && !format.source_description.empty())
    ok = EmitChunk(w, kSourceDescription, format.source_description);
  w.movi_start = w.position;
  ok = ok && EmitList(w, kList, 0, kMovi);
  if (!ok) return Fail(w, error, WriteFailedText());
  // The first segment must hold the headers, one frame chunk header and its index entries.
  if (segment_limit < w.position + kChunkHeader + SegmentIndexBytes(w, 1))
    return Fail(w, error, "internal: segment limit too small for the headers");
  return true;
}

bool AviWriterAddFrame(AviWriter& w, const std::uint8_t* data, std::uint32_t size, bool keyframe,
                       std::string* error) {
  if (w.failed) return false;
  // The index entry keeps the key-frame flag in the same 32-bit word as the size, so a size must
  // stay below that bit.
  if (size >= kNotKeyframeBit) return Fail(w, error, "frame too large for an AVI chunk");
  const std::uint64_t chunk = kChunkHeader + Padded(size);
  const std::uint64_t needed =
      w.position + chunk + SegmentIndexBytes(w, w.segment_entries.size() + 1);
  // The total includes the index chunks still to be written. An empty segment takes its first
  // frame whatever the size, so a large frame never leaves an empty segment behind.
  if (!w.segment_entries.empty() && needed - w.riff_start > w.segment_limit) {
    // The open segment still needs a super index slot: with 255 closed it takes the 256th, and
    // none would remain for another.
    if (w.super_entries.size() + 1 >= kSuperIndexCapacity)
      return Fail(w, error, "file too large: more than 256 RIFF segments");
    if (!CloseSegment(w) || !OpenSegment(w)) return Fail(w, error, WriteFailedText());
  }
  const std::uint64_t header_offset = w.position;
  if (!EmitChunk(w, kVideoChunk, data, size)) return Fail(w, error, WriteFailedText());
  // Offset of the frame's data from the RIFF header. In an AVIX segment the first frame gives 12 +
  // 12 + 8 = 32. The flag bit is set for frames that are not key frames.
  w.segment_entries.push_back({static_cast<std::uint32_t>(header_offset + 8 - w.riff_start),
                               size | (keyframe ? 0u : kNotKeyframeBit)});
  if (w.first_segment) {
    std::uint8_t e[16];
    PutU32(e, kVideoChunk);
    PutU32(e + 4, keyframe ? kAviifKeyframe : 0);
    // Unlike the entry above, idx1 points at the chunk header and counts from the movi type code,
    // so the first frame has offset 4.
    PutU32(e + 8, static_cast<std::uint32_t>(header_offset - (w.movi_start + 8)));
    PutU32(e + 12, size);
    w.legacy_index.insert(w.legacy_index.end(), e, e + 16);
  }
  ++w.frames_total;
  w.max_frame_size = std::max(w.max_frame_size, size);
  w.frame_bytes_total += size;
  return true;
}

bool AviWriterFinish(AviWriter& w, std::string* error) {
  if (w.failed) return false;
  // Must precede building the headers: it adds the last super index entry and, in a single-segment
  // file, sets frames_in_first.
  if (!CloseSegment(w)) return Fail(w, error, WriteFailedText());
  const std::vector<std::uint8_t> avih = MainHeader(w);
  const std::vector<std::uint8_t> strh = StreamHeader(w);
  const std::vector<std::uint8_t> indx =
      BuildSuperIndex(kVideoChunk, w.super_entries, kSuperIndexCapacity);
  const std::vector<std::uint8_t> dmlh = DmlHeader(w);
  // Each payload has the same length as the one written at open, so the patches stay within their
  // chunks.
  if (!Patch(w, w.avih_offset, avih.data(), avih.size()) ||
      !Patch(w, w.strh_offset, strh.data(), strh.size()) ||
      !Patch(w, w.indx_offset, indx.data(), indx.size()) ||
      !Patch(w, w.dmlh_offset, dmlh.data(), dmlh.size()))
    return Fail(w, error, WriteFailedText());
  return true;
}

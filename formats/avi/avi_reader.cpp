// SPDX-License-Identifier: BSD-2-Clause
#include "formats/avi/avi_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "formats/avi/opendml_index.h"
#include "formats/io/file_io.h"

namespace {

// Reads the structure of an AVI file into an AviFile: the video stream's format and the position,
// size and key-frame flag of its frames, without loading the frames. ReadAvi walks the RIFF
// segments, collects headers, movi lists and idx1, and then takes the frames from the OpenDML
// index, failing that from idx1, failing that from a scan of the movi lists. An index counts only
// if its frames pass FramesAreSound. One Reader carries the handle, the result and the frame limit
// through the helpers. Damage that leaves something to read is noted in problems and reading goes
// on.
struct Chunk {
  std::uint32_t id = 0;
  std::uint32_t size = 0;
  std::uint32_t list_type = 0;  // for RIFF and LIST
  std::uint64_t offset = 0;     // of the header
  std::uint64_t data() const { return offset + 8; }
  // Chunks are padded to an even length and size leaves the pad byte out: a chunk at 100 with size
  // 5 ends at 114, where the next header starts.
  std::uint64_t end() const { return offset + 8 + size + (size & 1); }
  bool is_list() const { return id == kRiff || id == kList; }
};

// One per ReadAvi call. file is the caller's object, so a problem noted in any helper reaches the
// caller directly.
struct Reader {
  std::FILE* in;
  AviFile& file;
  std::uint64_t max_frames;
};

// An index over the limit is dropped whole, whereas ScanMovi keeps what it has and stops, which is
// how the first max_frames frames come to be read.
std::string TooManyFramesText(std::uint64_t max_frames) {
  return "the file lists more than " + std::to_string(max_frames) +
         " frames, more than the memory bound allows: the first " + std::to_string(max_frames) +
         " are read";
}

std::string At(std::uint64_t offset) {
  return "at byte " + std::to_string(offset);
}

// True when size bytes from offset end by end; offsets come from the file and may be anything,
// so the sum is never formed.
bool FitsBefore(std::uint64_t offset, std::uint64_t size, std::uint64_t end) {
  // With end 1000, offset 990 and size 20 fail because only 10 bytes remain; offset 1200 is
  // refused before the subtraction could wrap.
  return offset <= end && size <= end - offset;
}

// A short read counts as failure, so after true the buffer is completely filled.
bool ReadAt(Reader& r, std::uint64_t offset, void* buffer, std::size_t size) {
  if (!FitsBefore(offset, size, r.file.file_size)) return false;
  return SeekTo(r.in, offset) && ReadFully(r.in, buffer, size) == size;
}

// The chunk header at offset; false when it does not fit before limit.
bool ReadChunk(Reader& r, std::uint64_t offset, std::uint64_t limit, Chunk* c) {
  std::uint8_t h[12];
  if (!FitsBefore(offset, 8, limit) || !ReadAt(r, offset, h, 8)) return false;
  c->offset = offset;
  c->id = GetU32(h);
  c->size = GetU32(h + 4);
  c->list_type = 0;
  if (c->is_list()) {
    // The type is the first four bytes of a list's content and is counted in its size, so a
    // smaller list cannot hold one. The walks over lists therefore start at data() + 4.
    if (c->size < 4 || !ReadAt(r, offset + 8, h + 8, 4)) return false;
    c->list_type = GetU32(h + 8);
  }
  return true;
}

// True when every byte from offset to the end of the file is zero: padding that some writers
// (the platform's AVI library among them) leave after the last RIFF segment.
bool OnlyZerosFrom(Reader& r, std::uint64_t offset) {
  // Working in blocks keeps memory use fixed however long the tail is.
  std::uint8_t block[4096];
  while (offset < r.file.file_size) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, r.file.file_size - offset));
    if (!ReadAt(r, offset, block, n)) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (block[i] != 0) return false;
    offset += n;
  }
  return true;
}

// Checked against the file before anything is allocated: a damaged size must not cost memory.
bool ReadPayload(Reader& r, const Chunk& c, std::vector<std::uint8_t>* out) {
  // The pad byte is not asked for, so an odd-sized last chunk without its padding is still read.
  if (c.data() + c.size > r.file.file_size) return false;
  out->resize(c.size);
  return ReadAt(r, c.data(), out->data(), c.size);
}

// What the header list yields besides the fields of AviFile, held until ReadAvi has walked the
// segments and can choose an index.
struct Headers {
  bool have_avih = false;
  bool have_video = false;
  std::vector<std::uint8_t> super_index;
  std::uint32_t total_frames_odml = 0;
  bool have_odml = false;
};

// The chunks are gathered first and interpreted after the loop, so their order in the list does
// not matter. Each stream is added to streams, but only the first video stream with a usable
// format header supplies the picture format and the index.
void ParseStreamList(Reader& r, const Chunk& strl, int stream_number, Headers& h) {
  AviStreamSummary summary;
  std::vector<std::uint8_t> strh, strf, indx, vprp;
  for (std::uint64_t at = strl.data() + 4; at < strl.end();) {
    Chunk c;
    if (!ReadChunk(r, at, strl.end(), &c) || c.data() + c.size > strl.end()) {
      r.file.problems.push_back("stream header list " + At(at) + " is damaged");
      break;
    }
    // A shorter stream header is passed over; summary then keeps its defaults, and the fixed
    // positions read further down are never reached with too few bytes.
    if (c.id == kStrh && c.size >= 48) ReadPayload(r, c, &strh);
    if (c.id == kStrf) ReadPayload(r, c, &strf);
    if (c.id == kIndx) ReadPayload(r, c, &indx);
    // A video properties header: 9 fields and a few field descriptions, never more.
    if (c.id == kVprp && c.size <= 1024) ReadPayload(r, c, &vprp);
    at = c.end();
  }
  if (strh.size() >= 48) {
    summary.type = GetU32(&strh[0]);
    summary.handler = GetU32(&strh[4]);
  }
  r.file.streams.push_back(summary);
  if (h.have_video || summary.type != kVids) return;
  // have_video stays false here, so a later video stream can still be chosen.
  if (strf.size() < 40) {
    r.file.problems.push_back("video stream " + std::to_string(stream_number) +
                              " has no bitmap format header");
    return;
  }
  AviVideoFormat& v = r.file.video;
  v.handler = summary.handler;
  v.scale = GetU32(&strh[20]);
  v.rate = GetU32(&strh[24]);
  // The stream's own count; ReadAvi raises it when the OpenDML header gives a larger total.
  r.file.header_frames = GetU32(&strh[32]);
  v.format = strf;
  v.video_properties = std::move(vprp);
  const auto width = static_cast<std::int32_t>(GetU32(&strf[4]));
  const auto height = static_cast<std::int32_t>(GetU32(&strf[8]));
  // A negative height is a top-down bitmap, a layout of uncompressed pictures only (packed YUV
  // is top-down either way).
  const std::uint32_t code = GetU32(&strf[16]);
  const bool top_down =
      height < 0 && (code == 0 || code == Fourcc("DIB ") || code == Fourcc("YUY2") ||
                     code == Fourcc("YUYV") || code == Fourcc("UYVY"));
  // Such a stream is reported but still taken, with unusable values turned to 0 below, so its
  // frames can be listed all the same.
  if (width <= 0 || height == 0 || (height < 0 && !top_down)) {
    r.file.problems.push_back("video stream format has an unusable picture size " +
                              std::to_string(width) + "x" + std::to_string(height) +
                              (height < 0 ? " (a negative height: top-down rows)" : ""));
  }
  v.width = static_cast<std::uint32_t>(std::max(width, 0));
  // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart
  // in 32 bits. A height of -480 becomes 480.
  v.height = top_down ? static_cast<std::uint32_t>(-std::int64_t{height})
                      : static_cast<std::uint32_t>(std::max(height, 0));
  r.file.video_stream = stream_number;
  h.super_index = std::move(indx);
  h.have_video = true;
}

void ParseHeaderList(Reader& r, const Chunk& hdrl, Headers& h) {
  int stream_number = 0;
  for (std::uint64_t at = hdrl.data() + 4; at < hdrl.end();) {
    Chunk c;
    if (!ReadChunk(r, at, hdrl.end(), &c) || c.data() + c.size > hdrl.end()) {
      r.file.problems.push_back("header list " + At(at) + " is damaged");
      break;
    }
    if (c.id == kAvih) h.have_avih = true;
    // The number rises for every stream list, audio included, because the digits of a chunk id
    // such as "01dc" count streams in this order.
    if (c.id == kList && c.list_type == kStrl) ParseStreamList(r, c, stream_number++, h);
    if (c.id == kList && c.list_type == kOdml) {
      Chunk d;
      // Only the first chunk of the odml list is looked at, and of that only the leading total
      // frame count.
      if (ReadChunk(r, c.data() + 4, c.end(), &d) && d.id == kDmlh && d.size >= 4) {
        std::uint8_t b[4];
        if (ReadAt(r, d.data(), b, 4)) {
          h.total_frames_odml = GetU32(b);
          h.have_odml = true;
        }
      }
    }
    if (c.id == kSourceDescription) ReadPayload(r, c, &r.file.video.source_description);
    at = c.end();
  }
}

// Depends on video_stream, so the header list must have been parsed before any index or movi list
// is read.
bool IsOurFrameChunk(const AviFile& f, std::uint32_t id) {
  return ChunkStreamNumber(id) == f.video_stream && IsVideoFrameKind(id);
}

// A stretch of the file, [begin, end).
struct Span {
  std::uint64_t begin;
  std::uint64_t end;
};

// Taken by value because sorting reorders it. Once sorted by start, comparing neighbours is
// enough: [0, 10), [2, 4) and [6, 8) fail at the first pair. Spans that only touch do not overlap.
bool Overlapping(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].begin < spans[i - 1].end) return true;
  return false;
}

// A frame takes at least the 8 bytes of its chunk header, so a file of 1000 bytes holds 125 at
// most.
std::uint64_t MostFramesIn(const AviFile& f) {
  return f.file_size / 8;
}

// The frames of an index must each lie, chunk header included, inside a movi list, and no two may
// share a byte: an index entry that repeats or overlaps another, or points elsewhere, is damage.
bool FramesAreSound(const std::vector<AviFrame>& frames, const std::vector<Chunk>& movis,
                    std::uint64_t file_size, std::string* why) {
  std::vector<Span> lists;
  // The end is cut to the file size, so a movi list that claims more than the file has cannot
  // cover frames beyond it.
  for (const Chunk& m : movis) lists.push_back({m.data() + 4, std::min(m.end(), file_size)});
  std::sort(lists.begin(), lists.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> chunks;
  chunks.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const AviFrame& f = frames[i];
    // f.offset is where the data starts, 8 bytes after the chunk does. The min stops an offset
    // below 8 from wrapping; the test below then refuses it.
    const Span chunk{f.offset - std::min<std::uint64_t>(f.offset, 8), f.offset + f.size};
    // Finds the first list that starts after the chunk; the one before it must hold the chunk.
    // With lists [100, 500) and [900, 1500), a chunk [450, 520) is measured against the first and
    // fails, as 520 is past 500.
    auto list = std::upper_bound(lists.begin(), lists.end(), chunk.begin,
                                 [](std::uint64_t at, const Span& s) { return at < s.begin; });
    if (f.offset < 8 || list == lists.begin() || chunk.end > std::prev(list)->end) {
      *why = "index entry of frame " + std::to_string(i) + " points outside the 'movi' lists";
      return false;
    }
    chunks.push_back(chunk);
  }
  if (Overlapping(std::move(chunks))) {
    *why = "index names one frame twice, or frames that overlap";
    return false;
  }
  return true;
}

// Appends the video frames found by walking a movi list (and its "rec " lists). Stops at the
// first damaged chunk header, reporting it.
void ScanMovi(Reader& r, const Chunk& movi, std::vector<AviFrame>* frames) {
  const std::uint64_t end = std::min(movi.end(), r.file.file_size);
  for (std::uint64_t at = movi.data() + 4; at + 8 <= end;) {
    Chunk c;
    if (!ReadChunk(r, at, end, &c)) break;
    if (c.id == kList && c.list_type == kRec) {
      // No stack is needed: when the inner chunks are used up, the walk arrives at whatever
      // follows the "rec " list.
      at = c.data() + 4;  // descend: the rec list's chunks follow
      continue;
    }
    if (c.data() + c.size > r.file.file_size) {
      r.file.problems.push_back("file truncated: chunk '" + FourccText(c.id) + "' " + At(at) +
                                " ends past the end of the file");
      return;
    }
    if (IsOurFrameChunk(r.file, c.id)) {
      if (frames->size() >= r.max_frames) {
        r.file.problems.push_back(TooManyFramesText(r.max_frames));
        return;
      }
      // Chunk headers say nothing about key frames, so a scanned frame is marked as one.
      frames->push_back({c.data(), c.size, true});
    }
    at = c.end();
  }
}

constexpr char kIndexNamedTwice[] =
    "OpenDML super index names one standard index twice, or indexes that overlap";

// Frames from the OpenDML indexes; false when they are absent or unsound.
bool FramesFromSuperIndex(Reader& r, const Headers& h, std::vector<AviFrame>* frames,
                          std::string* why) {
  // why is left empty, which tells ReadAvi that the index is absent rather than damaged.
  if (h.super_index.empty()) return false;
  std::vector<SuperIndexEntry> super;
  if (!ParseSuperIndex(h.super_index.data(), h.super_index.size(), &super, why)) return false;
  if (super.empty()) {
    *why = "super index is empty";
    return false;
  }
  std::vector<std::uint64_t> offsets;
  for (const SuperIndexEntry& s : super) offsets.push_back(s.offset);
  // Repeated offsets are refused before any index is read, so a super index naming one large index
  // many times does not get it parsed again and again.
  std::sort(offsets.begin(), offsets.end());
  if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end()) {
    *why = kIndexNamedTwice;
    return false;
  }
  std::vector<std::uint8_t> payload;
  std::vector<StandardIndexEntry> entries;
  std::vector<Span> indexes;
  for (const SuperIndexEntry& s : super) {
    Chunk c;
    if (!ReadChunk(r, s.offset, r.file.file_size, &c) || (c.id & 0xffff) != ('i' | ('x' << 8)) ||
        !ReadPayload(r, c, &payload)) {
      *why = "standard index " + At(s.offset) + " is missing or damaged";
      return false;
    }
    indexes.push_back({c.offset, c.end()});
    std::uint64_t base = 0;
    if (!ParseStandardIndex(payload.data(), payload.size(), &base, &entries, why)) {
      why->append(" ").append(At(s.offset));
      return false;
    }
    // Every frame has at least its chunk header in the file: an index that lists more frames
    // than that is damage, found before its entries cost memory.
    if (entries.size() > MostFramesIn(r.file) - frames->size()) {
      *why = "OpenDML index lists more frames than the file can hold";
      return false;
    }
    // Each batch passes both limits before it is added, so frames->size() stays within them and
    // the subtractions cannot wrap.
    if (entries.size() > r.max_frames - frames->size()) {
      *why = TooManyFramesText(r.max_frames);
      return false;
    }
    for (const StandardIndexEntry& e : entries) {
      // The size field also carries the key-frame flag, which has to be masked off before the
      // length is checked against the file.
      const std::uint32_t size = e.size & ~kNotKeyframeBit;
      const std::uint64_t offset = base + e.offset;
      // base and the entry's offset both come from the file and their sum may wrap; a result
      // smaller than base shows that it did.
      if (offset < base || !FitsBefore(offset, size, r.file.file_size)) {
        *why = "file truncated: frame " + std::to_string(frames->size()) +
               " ends past the end of the file";
        return false;
      }
      frames->push_back({offset, size, (e.size & kNotKeyframeBit) == 0});
    }
  }
  // Offsets that differ can still lie inside one another's chunks, which shows only now that the
  // lengths are known.
  if (Overlapping(indexes)) {
    *why = kIndexNamedTwice;
    return false;
  }
  return true;
}

// Appends the frames idx1 names for the chosen stream. On failure frames may be partly filled, so
// ReadAvi clears it before trying the next source.
bool FramesFromLegacyIndex(Reader& r, const Chunk& idx1, const Chunk& movi,
                           std::vector<AviFrame>* frames, std::string* why) {
  std::vector<std::uint8_t> payload;
  // Entries of other streams are listed too (audio takes about as many as video).
  if (idx1.size / 16 / 4 > r.max_frames) {
    *why = TooManyFramesText(r.max_frames);
    return false;
  }
  if (!ReadPayload(r, idx1, &payload)) {
    *why = "legacy index is truncated";
    return false;
  }
  // Entries are 16 bytes: id, flags, offset and size. A shorter remainder at the end is ignored.
  const std::size_t count = payload.size() / 16;
  // Offsets count from the "movi" type field, or (some writers) from the start of the file.
  std::uint64_t base = movi.data();
  bool base_known = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = &payload[i * 16];
    const std::uint32_t id = GetU32(e);
    if (!IsOurFrameChunk(r.file, id)) continue;
    const std::uint64_t offset = GetU32(e + 8);
    const std::uint32_t size = GetU32(e + 12);
    // The first entry of our stream settles the base for the rest. With movi data at 2056 and a
    // first frame chunk at 2060, an offset of 4 is found at 2056 + 4; an offset of 2060 is tried
    // at 4116 and, if the id is not there, at 2060 itself.
    if (!base_known) {
      Chunk c;
      if (ReadChunk(r, movi.data() + offset, r.file.file_size, &c) && c.id == id) {
        base = movi.data();
      } else if (ReadChunk(r, offset, r.file.file_size, &c) && c.id == id) {
        base = 0;
      } else {
        *why = "legacy index does not point at the frames";
        return false;
      }
      base_known = true;
    }
    // These offsets name the chunk header, while the OpenDML ones name the data, so 8 is added:
    // 2056 + 4 + 8 = 2068. Both kinds of list can then be compared directly.
    const std::uint64_t data = base + offset + 8;
    if (frames->size() >= r.max_frames) {
      *why = TooManyFramesText(r.max_frames);
      return false;
    }
    if (!FitsBefore(data, size, r.file.file_size)) {
      *why = "file truncated: frame " + std::to_string(frames->size()) +
             " ends past the end of the file";
      return false;
    }
    // The flag is set for key frames here, the reverse of the OpenDML bit.
    frames->push_back({data, size, (GetU32(e + 4) & kAviifKeyframe) != 0});
  }
  return true;
}

// What is wrong with the legacy index beside a sound OpenDML one ("" when nothing): it must list
// the frames of the first segment, as the OpenDML index has them, with the same flags.
std::string LegacyIndexDamage(Reader& r, const Chunk& idx1, const Chunk& first_movi,
                              const std::vector<AviFrame>& frames) {
  std::vector<AviFrame> legacy;
  std::string why;
  if (!FramesFromLegacyIndex(r, idx1, first_movi, &legacy, &why))
    return "legacy index (idx1) is damaged: " + why;
  // Counts the leading frames that start before the end of the first movi list, since idx1 does
  // not speak for later segments.
  std::size_t in_first = 0;
  while (in_first < frames.size() && frames[in_first].offset < first_movi.end()) ++in_first;
  if (legacy.size() != in_first) {
    return "legacy index (idx1) lists " + std::to_string(legacy.size()) + " frames, the first " +
           "RIFF segment holds " + std::to_string(in_first);
  }
  for (std::size_t i = 0; i < legacy.size(); ++i) {
    const AviFrame& a = legacy[i];
    const AviFrame& b = frames[i];
    if (a.offset != b.offset || a.size != b.size || a.keyframe != b.keyframe) {
      return "legacy index (idx1) disagrees with the OpenDML index at frame " + std::to_string(i) +
             (a.size != b.size
                  ? " (size " + std::to_string(a.size) + ", not " + std::to_string(b.size) + ")"
              : a.offset != b.offset ? " (another position)"
                                     : " (its key-frame flag)");
    }
  }
  return "";
}

}  // namespace

const char* IndexSourceName(AviIndexSource source) {
  switch (source) {
    case AviIndexSource::kOpenDml:
      return "OpenDML index";
    case AviIndexSource::kLegacy:
      return "idx1";
    case AviIndexSource::kScan:
      return "scan of movi (no index)";
  }
  return "";
}

// Fails only when there is nothing to work with: input that cannot be measured, no AVI header,
// headers cut short or no usable video stream. True can still come with entries in problems, or
// with no frames at all. The result is reset at the start, and input is left open in either case.
bool ReadAvi(std::FILE* input, AviFile& file, std::string* error, std::uint64_t max_frames) {
  file = AviFile{};
  const std::int64_t size = FileSize(input);
  if (size < 0) {
    *error = "not a regular file (AVI input must be seekable)";
    return false;
  }
  file.file_size = static_cast<std::uint64_t>(size);
  Reader r{input, file, max_frames};

  Headers headers;
  std::vector<Chunk> movis;
  Chunk first_movi, idx1;
  bool have_idx1 = false;
  for (std::uint64_t at = 0; at + 12 <= file.file_size;) {
    Chunk riff;
    if (!ReadChunk(r, at, file.file_size, &riff) || riff.id != kRiff ||
        (riff.list_type != kAviType && riff.list_type != kAvixType)) {
      // At the start of the file this means that it is no AVI at all. Further on, what has been
      // read is kept and only a tail that is not all zeros is reported.
      if (at == 0) {
        *error = "not an AVI file (no RIFF AVI header)";
        return false;
      }
      if (!OnlyZerosFrom(r, at))
        file.problems.push_back("unexpected data " + At(at) + " after the last RIFF segment");
      break;
    }
    if (at == 0 && riff.list_type != kAviType) {
      *error = "not an AVI file (first RIFF segment is not 'AVI ')";
      return false;
    }
    ++file.riff_segments;
    const std::uint64_t riff_end = riff.end();
    // A cut-off segment is still walked as far as the file goes, so the frames before the cut can
    // be found.
    if (riff.data() + riff.size > file.file_size)
      file.problems.push_back("file truncated: RIFF segment " + std::to_string(file.riff_segments) +
                              " ends past the end of the file");
    const std::uint64_t limit = std::min(riff_end, file.file_size);
    for (std::uint64_t p = riff.data() + 4; p + 8 <= limit;) {
      Chunk c;
      if (!ReadChunk(r, p, file.file_size, &c)) break;
      // Headers and idx1 are taken from the first segment only, movi lists from every segment.
      if (at == 0 && c.id == kList && c.list_type == kHdrl) {
        if (c.data() + c.size > file.file_size) {
          *error = "file truncated inside its headers";
          return false;
        }
        ParseHeaderList(r, c, headers);
      } else if (c.id == kList && c.list_type == kMovi) {
        movis.push_back(c);
        if (at == 0) first_movi = c;
      } else if (at == 0 && c.id == kIdx1) {
        idx1 = c;
        have_idx1 = true;
      }
      p = c.end();
    }
    at = riff_end;
  }
  if (!headers.have_video) {
    *error = file.problems.empty() ? "no video stream in the file"
                                   : "no readable video stream header (" + file.problems[0] + ")";
    return false;
  }
  if (headers.have_odml)
    file.header_frames = std::max(file.header_frames, headers.total_frames_odml);
  if (movis.empty()) {
    file.problems.push_back("no 'movi' list: the file holds no frames");
    return true;
  }

  std::string why;
  std::vector<AviFrame> frames;
  // The soundness check runs only on a list that was read in full, and why holds the reason of
  // whichever step failed.
  if (FramesFromSuperIndex(r, headers, &frames, &why) &&
      FramesAreSound(frames, movis, file.file_size, &why)) {
    file.index_source = AviIndexSource::kOpenDml;
    file.frames = std::move(frames);
    // Readers that know only idx1 read the first segment through it: its damage is the file's.
    if (have_idx1 && first_movi.id == kList) {
      const std::string damage = LegacyIndexDamage(r, idx1, first_movi, file.frames);
      if (!damage.empty()) file.problems.push_back(damage);
    }
  } else {
    if (!why.empty()) file.problems.push_back(why);
    why.clear();
    // A failed attempt may have left frames behind; without this they would be listed twice.
    frames.clear();
    if (have_idx1 && first_movi.id == kList &&
        FramesFromLegacyIndex(r, idx1, first_movi, &frames, &why) &&
        FramesAreSound(frames, {first_movi}, file.file_size, &why)) {
      file.index_source = AviIndexSource::kLegacy;
      // idx1 covers the first segment, so the frames of the further movi lists are added by
      // scanning.
      for (std::size_t i = 1; i < movis.size(); ++i) ScanMovi(r, movis[i], &frames);
    } else {
      if (!why.empty()) file.problems.push_back(why);
      frames.clear();
      file.index_source = AviIndexSource::kScan;
      for (const Chunk& m : movis) ScanMovi(r, m, &frames);
      // A file without any index gets a note rather than a problem; a damaged index has already
      // been reported above.
      if (!have_idx1 && headers.super_index.empty())
        file.notes.push_back("no index: key-frame flags unknown, every frame read as a key frame");
    }
    file.frames = std::move(frames);
  }
  // Only a shortfall is reported; more frames than the headers announce pass without comment.
  if (file.header_frames > file.frames.size())
    file.problems.push_back("headers announce " + std::to_string(file.header_frames) +
                            " frames, only " + std::to_string(file.frames.size()) + " found");
  return true;
}

std::uint64_t MaxFramesWithin(std::uint64_t memory_bytes) {
  constexpr std::uint64_t kIndexBytesPerFrame = 64;
  // Zero means no bound. A bound of 64 MiB allows 1048576 frames.
  return memory_bytes != 0 ? memory_bytes / kIndexBytesPerFrame : UINT64_MAX;
}

// On success the open file passes to the caller, who has to close it and reads the frames through
// it. On failure the result is null, any file opened here is closed again, and the error text
// begins with the path.
std::FILE* OpenAvi(const std::string& path, AviFile& file, std::string* error,
                   std::uint64_t max_frames) {
  if (path == "-") {
    *error = "-: AVI input must be a seekable file, not standard input (save the stream first)";
    return nullptr;
  }
  std::FILE* in = OpenForReading(path);
  if (in == nullptr) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return nullptr;
  }
  std::string why;
  if (!ReadAvi(in, file, &why, max_frames)) {
    std::fclose(in);
    *error = path + ": " + why;
    return nullptr;
  }
  return in;
}

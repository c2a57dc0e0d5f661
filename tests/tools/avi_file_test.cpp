// SPDX-License-Identifier: BSD-2-Clause
// The AVI writer and reader: our files in one and in many RIFF segments, files as other
// writers lay them out, and damaged files, which must give an error or a list of problems but
// never a read outside the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "formats/avi/avi_writer.h"
#include "formats/avi/opendml_index.h"
#include "formats/avi/video_properties.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TempFile {
  std::FILE* file = std::tmpfile();
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
  }
};

Bytes FrameData(std::uint32_t i) {
  // Sizes vary, some odd (the writer pads them); contents name the frame.
  Bytes data(40 + (i * 37) % 300 + (i % 3 == 0 ? 1 : 0));
  for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(i * 7 + k);
  return data;
}

AviVideoFormat Format() {
  AviVideoFormat f;
  f.width = 64;
  f.height = 48;
  f.rate = 30000;
  f.scale = 1001;
  f.format.assign(40, 0);
  PutU32(&f.format[0], 40);
  PutU32(&f.format[4], 64);
  PutU32(&f.format[8], 48);
  PutU16(&f.format[14], 16);
  PutU32(&f.format[16], kFourccOvrx);
  f.source_description = {'k', 'i', 'n', 'd', '=', 'y', '4', 'm', '\n'};
  f.video_properties = BuildVideoProperties(PlainVideoProperties(64, 48, 30000, 1001));
  return f;
}

Bytes Contents(std::FILE* f) {
  std::fflush(f);
  std::fseek(f, 0, SEEK_END);
  Bytes all(static_cast<std::size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (!all.empty() && std::fread(all.data(), 1, all.size(), f) != all.size()) all.clear();
  return all;
}

Bytes WriteClip(std::uint32_t frames, std::uint64_t segment_limit, std::vector<bool>* keys) {
  TempFile t;
  AviWriter w;
  std::string error;
  EXPECT_TRUE(AviWriterOpen(w, t.file, Format(), segment_limit, &error)) << error;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const Bytes data = FrameData(i);
    const bool key = i % 5 == 0;
    keys->push_back(key);
    EXPECT_TRUE(
        AviWriterAddFrame(w, data.data(), static_cast<std::uint32_t>(data.size()), key, &error));
  }
  EXPECT_TRUE(AviWriterFinish(w, &error)) << error;
  return Contents(t.file);
}

bool Read(const Bytes& bytes, AviFile* file, std::string* error) {
  TempFile t;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), t.file);
  std::fflush(t.file);
  return ReadAvi(t.file, *file, error);
}

void ExpectFrames(const Bytes& bytes, const AviFile& file, std::uint32_t count,
                  const std::vector<bool>* keys) {
  ASSERT_EQ(file.frames.size(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Bytes expected = FrameData(i);
    const AviFrame& f = file.frames[i];
    ASSERT_EQ(f.size, expected.size()) << "frame " << i;
    ASSERT_LE(f.offset + f.size, bytes.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(f.offset)))
        << "frame " << i;
    if (keys != nullptr) {
      EXPECT_EQ(f.keyframe, (*keys)[i]) << "frame " << i;
    }
  }
}

struct SegmentCase {
  std::uint64_t limit;
  std::uint32_t frames;
  std::uint32_t min_segments;
};

// The case's name in test listings, "limit_8192_frames_200" (the test tools show parameters this
// way; the default would be their raw bytes).
void PrintTo(const SegmentCase& c, std::ostream* os) {
  *os << "limit_" << c.limit << "_frames_" << c.frames;
}

class AviSegments : public ::testing::TestWithParam<SegmentCase> {};

// Every segment stays within the limit, the super index and its standard indexes give back every
// frame with its flag, and the legacy index covers the first segment.
TEST_P(AviSegments, WrittenFramesReadBackWithTheirFlags) {
  const SegmentCase& c = GetParam();
  std::vector<bool> keys;
  const Bytes bytes = WriteClip(c.frames, c.limit, &keys);
  AviFile file;
  std::string error;
  ASSERT_TRUE(Read(bytes, &file, &error)) << error;
  EXPECT_TRUE(file.problems.empty()) << file.problems.front();
  EXPECT_EQ(file.index_source, AviIndexSource::kOpenDml);
  EXPECT_GE(file.riff_segments, c.min_segments);
  EXPECT_EQ(file.header_frames, c.frames);
  EXPECT_EQ(file.video.rate, 30000u);
  EXPECT_EQ(file.video.scale, 1001u);
  EXPECT_EQ(file.video.source_description, Format().source_description);
  EXPECT_EQ(file.video.format, Format().format);
  ExpectFrames(bytes, file, c.frames, &keys);

  // Walk the RIFF segments: each within the limit, the first "AVI " and the others "AVIX".
  std::uint64_t at = 0;
  std::uint32_t segments = 0;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t size = GetU32(&bytes[at + 4]);
    EXPECT_EQ(GetU32(&bytes[at]), kRiff);
    EXPECT_EQ(GetU32(&bytes[at + 8]), segments == 0 ? kAviType : kAvixType);
    EXPECT_LE(size + 8ull, c.limit);
    at += 8ull + size;
    ++segments;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(segments, file.riff_segments);

  // Without the OpenDML indexes, the legacy index and a scan of the later segments still find
  // every frame.
  Bytes no_odml = bytes;
  const std::size_t indx =
      std::search(no_odml.begin(), no_odml.end(), std::begin("indx"), std::begin("indx") + 4) -
      no_odml.begin();
  ASSERT_LT(indx, no_odml.size());
  PutU32(&no_odml[indx + 8 + 4], 0);  // nEntriesInUse
  ASSERT_TRUE(Read(no_odml, &file, &error)) << error;
  EXPECT_EQ(file.index_source, AviIndexSource::kLegacy);
  ExpectFrames(bytes, file, c.frames, segments == 1 ? &keys : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Limits, AviSegments,
                         ::testing::Values(SegmentCase{kDefaultSegmentLimit, 40, 1},
                                           SegmentCase{8192, 200, 5}, SegmentCase{6000, 300, 10}));

// The limit must leave room for the headers (4.6 kB with the reserved super index) and one frame;
// just above that, the first segment holds what fits and the file reads back whole.
TEST(AviWriter, TakesAnySegmentLimitAboveItsHeaders) {
  TempFile t;
  AviWriter w;
  std::string error;
  EXPECT_FALSE(AviWriterOpen(w, t.file, Format(), 4096, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("segment limit"));
  std::vector<bool> keys;
  const Bytes bytes = WriteClip(30, 5000, &keys);
  AviFile file;
  ASSERT_TRUE(Read(bytes, &file, &error)) << error;
  EXPECT_TRUE(file.problems.empty());
  EXPECT_GE(file.riff_segments, 2u);
  ExpectFrames(bytes, file, 30, &keys);
  EXPECT_LE(GetU32(&bytes[4]) + 8ull, 5000u);
}

// A file laid out as other writers do: "00db" chunks, JUNK padding, an odd-sized chunk with its
// pad byte, an audio stream interleaved in "rec " lists, idx1 offsets from "movi" or from the
// start of the file, or no idx1 at all.
struct Builder {
  Bytes out;
  void U32(std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    PutU32(&out[at], v);
  }
  std::size_t Open(std::uint32_t id, std::uint32_t type) {
    U32(id);
    const std::size_t at = out.size();
    U32(0);
    U32(type);
    return at;
  }
  void Close(std::size_t at) { PutU32(&out[at], static_cast<std::uint32_t>(out.size() - at - 4)); }
  void Chunk(std::uint32_t id, const Bytes& data) {
    U32(id);
    U32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
  }
};

Bytes StreamHeaderList(std::uint32_t type, std::uint32_t handler, const Bytes& format) {
  Builder b;
  Bytes strh(56, 0);
  PutU32(&strh[0], type);
  PutU32(&strh[4], handler);
  PutU32(&strh[20], 1);
  PutU32(&strh[24], 25);
  PutU32(&strh[32], 6);
  b.Chunk(kStrh, strh);
  b.Chunk(kStrf, format);
  return b.out;
}

enum class Legacy { kFromMovi, kFromFile, kNone };

Bytes ForeignFile(Legacy legacy) {
  Builder b;
  const std::size_t riff = b.Open(kRiff, kAviType);
  const std::size_t hdrl = b.Open(kList, kHdrl);
  b.Chunk(kAvih, Bytes(56, 0));
  for (int s = 0; s < 2; ++s) {
    const std::size_t strl = b.Open(kList, kStrl);
    const Bytes list = s == 0 ? StreamHeaderList(Fourcc("auds"), 0, Bytes(18, 0))
                              : StreamHeaderList(kVids, kFourccOvrx, Format().format);
    b.out.insert(b.out.end(), list.begin(), list.end());
    b.Close(strl);
  }
  b.Close(hdrl);
  b.Chunk(kJunk, Bytes(333, 0));
  const std::size_t movi = b.Open(kList, kMovi);
  const std::size_t movi_type = movi + 4;
  struct Entry {
    std::uint32_t id, flags, offset, size;
  };
  std::vector<Entry> index;
  for (std::uint32_t i = 0; i < 6; ++i) {
    std::size_t rec = 0;
    if (i % 2 == 0) rec = b.Open(kList, kRec);
    const Bytes audio(7, 0x55);
    index.push_back({Fourcc("00wb"), 0, static_cast<std::uint32_t>(b.out.size()), 7});
    b.Chunk(Fourcc("00wb"), audio);
    const std::uint32_t id = i % 2 ? Fourcc("01db") : Fourcc("01dc");
    index.push_back({id, i == 0 || i == 3 ? kAviifKeyframe : 0u,
                     static_cast<std::uint32_t>(b.out.size()),
                     static_cast<std::uint32_t>(FrameData(i).size())});
    b.Chunk(id, FrameData(i));
    if (i == 2) b.Chunk(kJunk, Bytes(5, 0));
    if (rec) b.Close(rec);
  }
  b.Close(movi);
  if (legacy != Legacy::kNone) {
    Bytes idx1;
    for (const Entry& e : index) {
      Bytes entry(16);
      PutU32(&entry[0], e.id);
      PutU32(&entry[4], e.flags);
      PutU32(&entry[8], legacy == Legacy::kFromMovi
                            ? static_cast<std::uint32_t>(e.offset - movi_type)
                            : e.offset);
      PutU32(&entry[12], e.size);
      idx1.insert(idx1.end(), entry.begin(), entry.end());
    }
    b.Chunk(kIdx1, idx1);
  }
  b.Close(riff);
  return b.out;
}

TEST(AviReader, TakesFilesLaidOutByOtherWriters) {
  const std::vector<bool> keys = {true, false, false, true, false, false};
  for (Legacy legacy : {Legacy::kFromMovi, Legacy::kFromFile, Legacy::kNone}) {
    SCOPED_TRACE(static_cast<int>(legacy));
    const Bytes bytes = ForeignFile(legacy);
    AviFile file;
    std::string error;
    ASSERT_TRUE(Read(bytes, &file, &error)) << error;
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    EXPECT_EQ(file.video_stream, 1);
    EXPECT_EQ(file.streams.size(), 2u);
    EXPECT_EQ(file.video.width, 64u);
    EXPECT_EQ(file.index_source,
              legacy == Legacy::kNone ? AviIndexSource::kScan : AviIndexSource::kLegacy);
    ExpectFrames(bytes, file, 6, legacy == Legacy::kNone ? nullptr : &keys);
    EXPECT_EQ(file.notes.size(), legacy == Legacy::kNone ? 1u : 0u);
  }
}

TEST(AviReader, RefusesWhatIsNotAnAviWithAReason) {
  AviFile file;
  std::string error;
  const Bytes wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const Bytes& bytes : {Bytes{}, Bytes{'R', 'I', 'F'}, wave}) {
    error.clear();
    EXPECT_FALSE(Read(bytes, &file, &error));
    EXPECT_FALSE(error.empty());
  }
  // An AVI whose header list is cut: no video stream header to go by.
  Bytes cut = ForeignFile(Legacy::kFromMovi);
  cut.resize(100);
  EXPECT_FALSE(Read(cut, &file, &error));
}

// Cut at every length and with garbage written over every position, the reader gives an error
// or problems, never frames outside the file (the sanitizer build checks the reads).
TEST(AviReader, DamagedFilesNeverLeadOutsideTheFile) {
  std::vector<bool> keys;
  const Bytes bytes = WriteClip(60, 4096 + 2048, &keys);
  AviFile file;
  std::string error;
  std::size_t recovered_some = 0;
  for (std::size_t cut = 0; cut < bytes.size(); cut += 211) {
    const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    if (!Read(part, &file, &error)) continue;
    EXPECT_FALSE(file.problems.empty()) << "cut at " << cut;
    for (const AviFrame& f : file.frames) ASSERT_LE(f.offset + f.size, cut);
    // Frames before the cut are found with their data.
    for (std::size_t i = 0; i < file.frames.size(); ++i) {
      const Bytes expected = FrameData(static_cast<std::uint32_t>(i));
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(),
                             part.begin() + static_cast<std::ptrdiff_t>(file.frames[i].offset)));
    }
    recovered_some += file.frames.empty() ? 0 : 1;
  }
  EXPECT_GT(recovered_some, 10u);
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 13) {
    for (std::uint32_t garbage : {0xffffffffu, 0x7ffffff0u, 0u}) {
      Bytes damaged = bytes;
      PutU32(&damaged[at], garbage);
      if (!Read(damaged, &file, &error)) continue;
      for (const AviFrame& f : file.frames) ASSERT_LE(f.offset + f.size, damaged.size());
    }
  }
}

// A standard index whose 64-bit base offset wraps around when its entries' offsets are added
// points at no frame in the file: the reader goes by the legacy index and the scan instead.
TEST(AviReader, RefusesAStandardIndexWhoseOffsetsWrapAround) {
  std::vector<bool> keys;
  Bytes bytes = WriteClip(60, 4096 + 2048, &keys);
  const Bytes ix = {'i', 'x', '0', '0'};
  const auto at = std::search(bytes.begin(), bytes.end(), ix.begin(), ix.end());
  ASSERT_NE(at, bytes.end());
  // The base sits 12 bytes into the payload, after the 8-byte chunk header.
  PutU64(&*at + 8 + 12, ~std::uint64_t{0} - 7);
  AviFile file;
  std::string error;
  ASSERT_TRUE(Read(bytes, &file, &error)) << error;
  EXPECT_NE(file.index_source, AviIndexSource::kOpenDml);
  EXPECT_FALSE(file.problems.empty());
  ExpectFrames(bytes, file, 60, nullptr);
}

// An OpenDML super index whose entries all name the same standard index would list its frames
// once per entry: it is damage, and the frames come from the legacy index instead.
TEST(AviReader, SuperIndexNamingOneStandardIndexTwiceIsDamage) {
  std::vector<bool> keys;
  Bytes bytes = WriteClip(10, kDefaultSegmentLimit, &keys);
  const Bytes indx = {'i', 'n', 'd', 'x'};
  const auto at = std::search(bytes.begin(), bytes.end(), indx.begin(), indx.end());
  ASSERT_NE(at, bytes.end());
  std::uint8_t* payload = &*at + 8;
  const std::uint32_t capacity = (GetU32(&*at + 4) - kSuperIndexHeaderSize) / 16;
  ASSERT_EQ(GetU32(payload + 4), 1u);
  ASSERT_GT(capacity, 2u);
  PutU32(payload + 4, capacity);
  for (std::uint32_t i = 1; i < capacity; ++i)
    std::copy(payload + 24, payload + 40, payload + 24 + 16 * i);
  AviFile file;
  std::string error;
  ASSERT_TRUE(Read(bytes, &file, &error)) << error;
  EXPECT_EQ(file.index_source, AviIndexSource::kLegacy);
  EXPECT_THAT(file.problems, testing::Contains(testing::HasSubstr("twice")));
  ExpectFrames(bytes, file, 10, &keys);
}

// A legacy index entry that repeats another, or points outside the movi list, is damage: the
// frames are found by a scan instead.
TEST(AviReader, LegacyIndexEntriesThatRepeatOrStrayAreDamage) {
  const Bytes sound = ForeignFile(Legacy::kFromMovi);
  const Bytes idx1 = {'i', 'd', 'x', '1'};
  const auto at = std::search(sound.begin(), sound.end(), idx1.begin(), idx1.end());
  ASSERT_NE(at, sound.end());
  const auto entries = static_cast<std::size_t>(at - sound.begin()) + 8;
  // Entries alternate audio and video: video frame i is entry 2 i + 1.
  const std::size_t frame0 = entries + 16, frame2 = entries + 5 * 16;
  struct Case {
    const char* what;
    std::uint32_t offset;  // given to frame 2
    const char* problem;
  };
  const Bytes movi = {'m', 'o', 'v', 'i'};
  const auto movi_type = static_cast<std::size_t>(
      std::search(sound.begin(), sound.end(), movi.begin(), movi.end()) - sound.begin());
  const Case cases[] = {
      {"repeats frame 0", GetU32(&sound[frame0 + 8]), "twice"},
      {"points into the index itself", static_cast<std::uint32_t>(entries - movi_type), "outside"},
  };
  for (const Case& c : cases) {
    Bytes bytes = sound;
    PutU32(&bytes[frame2 + 8], c.offset);
    PutU32(&bytes[frame2 + 12], GetU32(&bytes[frame0 + 12]));
    AviFile file;
    std::string error;
    ASSERT_TRUE(Read(bytes, &file, &error)) << c.what << ": " << error;
    EXPECT_EQ(file.index_source, AviIndexSource::kScan) << c.what;
    EXPECT_THAT(file.problems, testing::Contains(testing::HasSubstr(c.problem))) << c.what;
    ExpectFrames(bytes, file, 6, nullptr);
  }
}

// The legacy index of a file read through its OpenDML index is what readers that know only idx1
// go by: damage in it is the file's damage, though the frames still come from the OpenDML index.
TEST(AviReader, LegacyIndexDamageBesideASoundOpenDmlIndexIsReported) {
  std::vector<bool> keys;
  const Bytes sound = WriteClip(10, kDefaultSegmentLimit, &keys);
  const Bytes idx1 = {'i', 'd', 'x', '1'};
  const auto at = std::search(sound.begin(), sound.end(), idx1.begin(), idx1.end());
  ASSERT_NE(at, sound.end());
  // Our writer indexes the video stream alone: entry i is frame i.
  const std::size_t frame3 = static_cast<std::size_t>(at - sound.begin()) + 8 + 3 * 16;
  struct Case {
    const char* what;
    std::size_t field;  // of the entry: 4 flags, 8 offset, 12 size
    std::uint32_t value;
    const char* problem;
  };
  const Case cases[] = {
      {"sound", 12, GetU32(&sound[frame3 + 12]), nullptr},
      {"size past the file", 12, 0xffffffffu, "past the end"},
      {"another size", 12, GetU32(&sound[frame3 + 12]) - 4, "frame 3 (size"},
      {"key flag flipped", 4, GetU32(&sound[frame3 + 4]) ^ 0x10u, "key-frame flag"},
      {"frame 2's place", 8, GetU32(&sound[frame3 - 16 + 8]), "frame 3"},
  };
  for (const Case& c : cases) {
    Bytes bytes = sound;
    PutU32(&bytes[frame3 + c.field], c.value);
    AviFile file;
    std::string error;
    ASSERT_TRUE(Read(bytes, &file, &error)) << c.what << ": " << error;
    EXPECT_EQ(file.index_source, AviIndexSource::kOpenDml) << c.what;
    ExpectFrames(bytes, file, 10, &keys);
    if (c.problem == nullptr) {
      EXPECT_THAT(file.problems, testing::IsEmpty()) << c.what;
    } else {
      EXPECT_THAT(file.problems,
                  testing::ElementsAre(testing::AllOf(testing::HasSubstr("legacy index (idx1)"),
                                                      testing::HasSubstr(c.problem))))
          << c.what;
    }
  }
}

TEST(OpenDmlIndex, ParsersRefuseCountsBeyondTheirPayload) {
  const Bytes standard = BuildStandardIndex(kVideoChunk, 1000, {{8, 40}, {60, 0x80000010u}});
  std::uint64_t base = 0;
  std::vector<StandardIndexEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseStandardIndex(standard.data(), standard.size(), &base, &entries, &error));
  EXPECT_EQ(base, 1000u);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].size, 0x80000010u);
  EXPECT_FALSE(ParseStandardIndex(standard.data(), standard.size() - 1, &base, &entries, &error));
  Bytes inflated = standard;
  PutU32(&inflated[4], 0x40000000u);
  EXPECT_FALSE(ParseStandardIndex(inflated.data(), inflated.size(), &base, &entries, &error));

  const Bytes super = BuildSuperIndex(kVideoChunk, {{123456789012ull, 64, 7}}, 4);
  std::vector<SuperIndexEntry> supers;
  ASSERT_TRUE(ParseSuperIndex(super.data(), super.size(), &supers, &error));
  ASSERT_EQ(supers.size(), 1u);
  EXPECT_EQ(supers[0].offset, 123456789012ull);
  EXPECT_EQ(supers[0].duration, 7u);
  Bytes wrong_kind = super;
  wrong_kind[3] = 1;
  EXPECT_FALSE(ParseSuperIndex(wrong_kind.data(), wrong_kind.size(), &supers, &error));
  EXPECT_FALSE(ParseSuperIndex(standard.data(), standard.size(), &supers, &error));
}

}  // namespace

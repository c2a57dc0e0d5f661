// SPDX-License-Identifier: BSD-2-Clause
// The frame encoder and decoder: the format's byte vectors, round trips, tight destinations and
// damaged or truncated input.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/code_tables.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/codec/test_frames.h"
#include "tests/media/test_media.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fill value for memory that must stay untouched. A stray write of this same value would go
// unseen, so the checks rely on the coder writing other bytes too.
constexpr std::uint8_t kGuard = 0x5A;
constexpr std::size_t kGuardBytes = 64;

// Encodes into a destination of `capacity` bytes followed by a guard region; fails the test if
// the encoder writes past the bytes it reports (or past capacity when it reports 0).
Bytes Encode(const Bytes& frame, std::uint64_t capacity, std::uint32_t* size_out = nullptr) {
  Bytes destination(capacity + kGuardBytes, kGuard);
  const std::uint32_t size = EncodeFrame(frame.data(), destination.data(),
                                         static_cast<std::uint32_t>(frame.size()), capacity);
  if (size_out != nullptr) *size_out = size;
  EXPECT_LE(size, capacity);
  // A result of 0 only promises that nothing past capacity was written. Bytes below capacity may
  // hold a started stream, so the check begins at capacity in that case and at the reported size
  // otherwise.
  const std::size_t untouched_from = size == 0 ? capacity : size;
  for (std::size_t i = untouched_from; i < destination.size(); ++i) {
    if (destination[i] != kGuard) {
      ADD_FAILURE() << "byte " << i << " written; size " << size << ", capacity " << capacity;
      break;
    }
  }
  // After a refusal this leaves an empty vector, which callers can test with size() == 0.
  destination.resize(size);
  return destination;
}

// The worst-case capacity fits any frame of a valid length, so an empty result here means the
// length was refused.
Bytes Encode(const Bytes& frame) {
  return Encode(frame, WorstCaseCodedSize(frame.size()));
}

// Decodes from an exactly sized heap copy, so the sanitizers see any read past the data.
Bytes Decode(const Bytes& compressed, std::size_t n, DecodeStatus* status_out = nullptr) {
  const auto data = std::make_unique<std::uint8_t[]>(compressed.size() + (compressed.empty()));
  std::copy(compressed.begin(), compressed.end(), data.get());
  // The result has n bytes even when the decoder refuses the input, so only the status tells a
  // refusal from a decoded frame.
  Bytes frame(n);
  const DecodeStatus status =
      DecodeFrame(data.get(), compressed.size(), frame.data(), static_cast<std::uint32_t>(n));
  if (status_out != nullptr) *status_out = status;
  return frame;
}

// The coded size by the format's rule: four bytes, then every code bit rounded up to words.
std::uint64_t ModelSize(const Bytes& s) {
  std::uint64_t bits = 0;
  for (std::size_t i = 4; i < s.size(); ++i) {
    // Bytes alternate between luma (even offsets) and chroma (odd offsets). Luma is predicted from
    // two bytes back, chroma from four back, which is the same component of the previous pair. The
    // cast wraps the difference modulo 256, so it is a valid table index.
    bits += (i % 2 == 0) ? LumaTable.length[static_cast<std::uint8_t>(s[i] - s[i - 2])]
                         : ChromaTable.length[static_cast<std::uint8_t>(s[i] - s[i - 4])];
  }
  // For example, 32 code bits give (32 + 31) / 32 = 1 word and 8 bytes in all, while 33 bits give
  // 2 words and 12 bytes.
  return 4 + 4 * ((bits + 31) / 32);
}

struct Vector {
  const char* name;
  Bytes frame;
  Bytes compressed;
};

const std::vector<Vector>& Vectors() {
  // Codes fill each 32-bit word from its top bit down, and words are stored little-endian. In the
  // second vector the residuals are 1, 0, 1, 0 with codes 1001, 11, 1001, 11. Together they are
  // 0x9E7, the word is 0x9E700000, and its bytes are 00 00 70 9E. Unused low bits are zero, and
  // those bytes come first in the word.
  static const std::vector<Vector> vectors = {
      {"all residuals 0",
       {16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128},
       {0x10, 0x80, 0x10, 0x80, 0x00, 0xFF, 0xFF, 0xFF}},
      {"luma 1, chroma 0, twelve bits",
       {0, 0, 0, 0, 1, 0, 2, 0},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x9E}},
      {"32 bits fill one word exactly",
       {0, 0, 0, 0, 0x10, 0x05, 0x20, 0x05},
       {0x00, 0x00, 0x00, 0x00, 0x82, 0x24, 0x82, 0x24}},
      {"33 bits: a last word with a single bit",
       {0, 0, 0, 0, 0x10, 0x05, 0x30, 0x05},
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x82, 0x24, 0x00, 0x00, 0x00, 0x00}},
  };
  return vectors;
}

TEST(FrameEncoder, ListedVectorsWithRoomyAndExactDestinations) {
  for (const Vector& v : Vectors()) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(Encode(v.frame), v.compressed);
    // An exact fit leaves the encoder no slack, so a wide store near the end would hit the guard
    // bytes that Encode checks.
    EXPECT_EQ(Encode(v.frame, v.compressed.size()), v.compressed);
    // Same input, same output: nothing carries over from the calls before.
    EXPECT_EQ(Encode(v.frame, 4096), v.compressed);
  }
}

TEST(FrameDecoder, ListedVectors) {
  for (const Vector& v : Vectors()) {
    SCOPED_TRACE(v.name);
    DecodeStatus status;
    EXPECT_EQ(Decode(v.compressed, v.frame.size(), &status), v.frame);
    EXPECT_EQ(status, DecodeStatus::kComplete);
  }
}

// The bound at sizes no test frame reaches: it grows with the frame and stays above it (every
// residual coded longer than its byte), with no wrap of its 64-bit arithmetic up to the largest
// frames. At the sizes the coder reaches, LongestCodesGiveExactlyTheWorstCase holds it to the
// encoder's own output.
TEST(FrameEncoder, WorstCaseCodedSizeGrowsWithTheFrameUpToTheLargest) {
  for (std::uint64_t n : {std::uint64_t{1} << 26, std::uint64_t{100000000}, std::uint64_t{1} << 31,
                          std::uint64_t{0xFFFFFFFC}}) {
    SCOPED_TRACE(n);
    EXPECT_GT(WorstCaseCodedSize(n), n + n / 4);
    EXPECT_GE(WorstCaseCodedSize(n), WorstCaseCodedSize(n - 4));
    EXPECT_LE(WorstCaseCodedSize(n) - WorstCaseCodedSize(n - 64), 4u * 43);
  }
}

TEST(FrameEncoder, RefusesBadLengthsTouchingNothing) {
  const Bytes source(64, 1);
  // A valid length is a multiple of four and at least 8. The first seven values are too short,
  // including 4, which has no residuals; the rest are not multiples of four. The destination has
  // room for all of them, so only the length can cause the refusal.
  for (std::uint32_t n : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 13u, 62u}) {
    Bytes destination(256, kGuard);
    EXPECT_EQ(EncodeFrame(source.data(), destination.data(), n, destination.size()), 0u) << n;
    EXPECT_EQ(destination, Bytes(256, kGuard)) << n;
  }
}

TEST(FrameDecoder, RefusesBadLengthsTouchingNothing) {
  const Bytes compressed = Encode(RandomBytes(64, 1));
  struct Case {
    std::uint32_t n;
    std::size_t compressed_size;
  };
  // The first five cases have a bad frame length with enough data. The last two have a good length
  // but fewer than the four bytes that start every stream.
  for (const Case c : {Case{0, 100}, Case{4, 100}, Case{6, 100}, Case{10, 100}, Case{62, 100},
                       Case{64, 0}, Case{64, 3}}) {
    Bytes destination(64, kGuard);
    // The size is cut to what was really encoded, so the decoder is never told of more bytes than
    // exist.
    EXPECT_EQ(DecodeFrame(compressed.data(), std::min(c.compressed_size, compressed.size()),
                          destination.data(), c.n),
              DecodeStatus::kBadLength)
        << c.n << " " << c.compressed_size;
    EXPECT_EQ(destination, Bytes(64, kGuard));
  }
}

TEST(FrameCoder, RandomBytesRoundTripAtTheModelSize) {
  unsigned seed = 1;
  for (std::size_t n : {8u, 12u, 16u, 20u, 36u, 68u, 132u, 1000u, 4096u, 65536u, 1u << 20}) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
      // The seed moves on for each frame, so no two cases share data, and the trace above already
      // holds the value used here.
      const Bytes frame = RandomBytes(n, seed++);
      const Bytes compressed = Encode(frame);
      EXPECT_EQ(compressed.size(), ModelSize(frame));
      DecodeStatus status;
      EXPECT_EQ(Decode(compressed, n, &status), frame);
      EXPECT_EQ(status, DecodeStatus::kComplete);
    }
  }
}

TEST(FrameCoder, LongestCodesGiveExactlyTheWorstCase) {
  // 68 and 132 bytes end on a word boundary, the others do not.
  for (std::size_t n :
       {8u, 12u, 16u, 20u, 64u, 68u, 72u, 132u, 4000u, 1u << 16, 1920u * 1080 * 2}) {
    SCOPED_TRACE(n);
    const Bytes frame = LongestCodes(n);
    std::uint32_t size = 0;
    const Bytes compressed = Encode(frame, WorstCaseCodedSize(n), &size);
    EXPECT_EQ(size, WorstCaseCodedSize(n));
    DecodeStatus status;
    EXPECT_EQ(Decode(compressed, n, &status), frame);
    EXPECT_EQ(status, DecodeStatus::kComplete);
    // One word less does not fit.
    EXPECT_EQ(Encode(frame, WorstCaseCodedSize(n) - 1).size(), 0u);
  }
}

TEST(FrameCoder, NaturalContentAndGradientRoundTripSmaller) {
  struct Case {
    const char* name;
    Bytes frame;
    double max_ratio;  // coded size / n
  };
  const Case cases[] = {
      {"sunset 640x360", CentreYuy2Frame("sunset.jpg", 640, 360), 0.75},
      {"seeding 352x288", MediaYuy2Frame("seeding.jpg", 2000, 1000, 352, 288), 0.9},
      {"gradient 320x240", Gradient(320, 240), 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.frame.empty()) << "media not readable";
    const Bytes compressed = Encode(c.frame);
    EXPECT_EQ(compressed.size(), ModelSize(c.frame));
    // ModelSize reads the same code tables as the test's other expectations, so it would follow a
    // change in them. This fixed limit would not: for 640x360 the 460800 bytes must code to fewer
    // than 345600.
    EXPECT_LT(static_cast<double>(compressed.size()), c.max_ratio * c.frame.size());
    DecodeStatus status;
    EXPECT_EQ(Decode(compressed, c.frame.size(), &status), c.frame);
    EXPECT_EQ(status, DecodeStatus::kComplete);
  }
}

TEST(FrameCoder, MixedCodeLengthsRoundTripAtTheModelSize) {
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; each fixes the odds as a
    // literal, out of 16.
    Bytes (*make)(std::size_t n, unsigned seed);
  } kinds[] = {
      {"noise and flat runs", NoiseAndFlatRuns},
      {"one large residual in 16",
       [](std::size_t n, unsigned seed) { return SmallAndLargeResiduals(n, seed, 1); }},
      {"one large residual in 4",
       [](std::size_t n, unsigned seed) { return SmallAndLargeResiduals(n, seed, 4); }},
  };
  for (const auto& kind : kinds) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      for (std::size_t n : {4096u, 65536u, 1u << 20}) {
        SCOPED_TRACE(testing::Message() << kind.name << " n " << n << " seed " << seed);
        const Bytes frame = kind.make(n, seed);
        const Bytes compressed = Encode(frame);
        EXPECT_EQ(compressed.size(), ModelSize(frame));
        DecodeStatus status;
        EXPECT_EQ(Decode(compressed, n, &status), frame);
        EXPECT_EQ(status, DecodeStatus::kComplete);
      }
    }
  }
}

// Destinations between the coded size and the worst case take the checked steps near their
// end; destinations below the coded size must give 0 and stay inside capacity.
TEST(FrameEncoder, TightDestinations) {
  const Bytes frames[] = {RandomBytes(4096, 11), CentreYuy2Frame("sunset.jpg", 64, 48),
                          LongestCodes(400)};
  for (const Bytes& frame : frames) {
    ASSERT_FALSE(frame.empty());
    const Bytes reference = Encode(frame);
    const std::uint64_t size = reference.size();
    // The coded size is a multiple of four, so size + 1 and size + 3 leave a partial word of room.
    // The last entry is halfway to the worst case; for LongestCodes the two sizes are equal and it
    // is another exact fit.
    std::vector<std::uint64_t> capacities = {size,
                                             size + 1,
                                             size + 3,
                                             size + 4,
                                             size + 5,
                                             size + 87,
                                             (size + WorstCaseCodedSize(frame.size())) / 2};
    for (std::uint64_t c : capacities) {
      SCOPED_TRACE(testing::Message() << "fits: capacity " << c << " size " << size);
      EXPECT_EQ(Encode(frame, c), reference);
    }
    // These run from no room at all, through the raw bytes and the first word, to a last word that
    // lacks one to four bytes or more. Each is below the coded size, so none can succeed.
    for (std::uint64_t c : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{4}, std::uint64_t{7},
                            std::uint64_t{8}, size / 2, size - 5, size - 4, size - 3, size - 1}) {
      SCOPED_TRACE(testing::Message() << "too small: capacity " << c << " size " << size);
      // Starts at a value other than 0, so the 0 expected below must come from the encoder. Encode
      // still checks the guard bytes, though its return value is dropped.
      std::uint32_t result = 1;
      Encode(frame, c, &result);
      EXPECT_EQ(result, 0u);
    }
  }
}

// Missing bits read as zeros: a truncated frame decodes as the same data padded with zeros.
TEST(FrameDecoder, TruncatedInputReadsZerosAndSaysSo) {
  const Bytes frame = CentreYuy2Frame("sunset.jpg", 48, 16);
  ASSERT_FALSE(frame.empty());
  const Bytes compressed = Encode(frame);
  for (std::size_t size = 0; size <= compressed.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes truncated(compressed.begin(),
                          compressed.begin() + static_cast<std::ptrdiff_t>(size));
    DecodeStatus status;
    const Bytes decoded = Decode(truncated, frame.size(), &status);
    if (size < 4) {
      EXPECT_EQ(status, DecodeStatus::kBadLength);
      continue;
    }
    Bytes padded = truncated;
    padded.resize(compressed.size() + 64, 0);
    EXPECT_EQ(decoded, Decode(padded, frame.size()));
    EXPECT_EQ(status,
              size == compressed.size() ? DecodeStatus::kComplete : DecodeStatus::kOutOfBits);
    if (size == compressed.size()) {
      EXPECT_EQ(decoded, frame);
    }
  }
}

TEST(FrameDecoder, NoCodeWordsDecodeAsLongestCodes) {
  const Bytes header = {1, 2, 3, 4};
  DecodeStatus status;
  const Bytes decoded = Decode(header, 4000, &status);
  EXPECT_EQ(status, DecodeStatus::kOutOfBits);
  Bytes expected = LongestCodes(4000);
  // LongestCodes starts from 3, 20, 37, 54; rebuild it from this header.
  expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[3] = 4;
  // Overwrites every byte after the header, so LongestCodes supplies only the length. From this
  // header, byte 4 is 3 + 139 = 142, byte 5 is 2 + 128 = 130 and byte 6 is 142 + 139 = 281, which
  // wraps to 25.
  for (std::size_t i = 4; i < expected.size(); ++i) {
    expected[i] = (i % 2 == 0) ? static_cast<std::uint8_t>(expected[i - 2] + 139)
                               : static_cast<std::uint8_t>(expected[i - 4] + 128);
  }
  EXPECT_EQ(decoded, expected);
}

// Any bytes are a stream of codes; whatever their length, the decoder stays inside them and
// agrees with their zero-padded form.
TEST(FrameDecoder, RandomInputOfEverySize) {
  const Bytes noise = RandomBytes(600, 99);
  for (std::uint32_t n : {8u, 64u, 400u}) {
    for (std::size_t size = 0; size <= noise.size(); ++size) {
      SCOPED_TRACE(testing::Message() << "n " << n << " size " << size);
      const Bytes input(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(size));
      DecodeStatus status;
      const Bytes decoded = Decode(input, n, &status);
      if (size < 4) {
        EXPECT_EQ(status, DecodeStatus::kBadLength);
        continue;
      }
      Bytes padded = input;
      padded.resize(size + 4 * n, 0);
      DecodeStatus padded_status;
      EXPECT_EQ(decoded, Decode(padded, n, &padded_status));
      EXPECT_EQ(padded_status, DecodeStatus::kComplete);
      if (status == DecodeStatus::kComplete) {
        // Complete means the codes were inside the data: re-encoding gives them back.
        const Bytes again = Encode(decoded);
        ASSERT_LE(again.size(), size);
        EXPECT_TRUE(std::equal(again.begin(), again.end() - 4, input.begin()));
      }
    }
  }
}

}  // namespace

// The end of a frame's codes against its data tells exactly the frames that re-coding their
// picture gives back: whatever the bytes, the data ends with the codes (the bits below the last
// code zero) just when it is the encoder's coding of the picture it decodes to.
TEST(FrameDecoder, CodesEndWithDataJustWhenReCodingGivesTheDataBack) {
  const Bytes noise = RandomBytes(300, 7);
  const Bytes coded = Encode(LongestCodes(64));
  for (const Bytes& source : {noise, coded}) {
    for (std::uint32_t n : {8u, 64u}) {
      for (std::size_t size = 4; size <= source.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "n " << n << " size " << size);
        Bytes input(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(size));
        Bytes decoded(n);
        std::uint64_t code_bits = 0;
        const DecodeStatus status = DecodeFrame(input.data(), size, decoded.data(), n, &code_bits);
        const bool recoded = status == DecodeStatus::kComplete && Encode(decoded) == input;
        EXPECT_EQ(CodesEndWithData(input.data(), size, code_bits), recoded);
      }
    }
  }
  // The encoder's own frames, one with its last word full and one with bits to spare, and the
  // same with a word or a byte appended, or a spare bit set.
  const Bytes full = {0, 0, 0, 0, 0x82, 0x24, 0x82, 0x24};
  const Bytes spare = {0, 0, 0, 0, 0x00, 0x00, 0x70, 0x9E};
  struct Case {
    Bytes data;
    bool ends;
  };
  const Case cases[] = {{full, true},
                        {spare, true},
                        {{0, 0, 0, 0, 0x82, 0x24, 0x82, 0x24, 0, 0, 0, 0}, false},
                        {{0, 0, 0, 0, 0x00, 0x00, 0x70, 0x9E, 0}, false},
                        {{0, 0, 0, 0, 0x01, 0x00, 0x70, 0x9E}, false}};
  for (const Case& c : cases) {
    Bytes decoded(8);
    std::uint64_t code_bits = 0;
    ASSERT_EQ(DecodeFrame(c.data.data(), c.data.size(), decoded.data(), 8, &code_bits),
              DecodeStatus::kComplete);
    EXPECT_EQ(CodesEndWithData(c.data.data(), c.data.size(), code_bits), c.ends) << c.data.size();
  }
}

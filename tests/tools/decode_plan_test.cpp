// SPDX-License-Identifier: BSD-2-Clause
// The decode plan: key frames in short batches, a key frame with its delta frames as one chain in
// parts, every batch starting at a key frame or continuing its chain, and the whole range covered
// once in order.
#include "tools/pipeline/decode_plan.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// "KKDDK": K a key frame, D a delta frame.
std::vector<AviFrame> Frames(const std::string& kinds) {
  std::vector<AviFrame> frames;
  for (char k : kinds) frames.push_back({0, 1, k == 'K'});
  return frames;
}

// "first+count/chain.part" for each batch.
std::string Plan(const std::vector<DecodeBatch>& plan) {
  std::ostringstream text;
  for (const DecodeBatch& b : plan)
    text << (&b == plan.data() ? "" : " ") << b.first << "+" << b.count << "/" << b.chain << "."
         << b.part;
  return text.str();
}

struct PlanCase {
  const char* name;
  const char* kinds;
  std::uint64_t first, last;
  std::uint32_t max_key_batch, max_part;
  const char* plan;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DecodePlan, CoversTheRangeInBatchesThatStartAtKeyFrames) {
  const PlanCase& c = GetParam();
  const std::vector<AviFrame> frames = Frames(c.kinds);
  const std::vector<DecodeBatch> plan =
      PlanDecodeBatches(frames, c.first, c.last, c.max_key_batch, c.max_part);
  EXPECT_EQ(Plan(plan), c.plan);
  std::uint64_t next = c.first;
  for (const DecodeBatch& b : plan) {
    EXPECT_EQ(b.first, next);
    EXPECT_TRUE(b.part > 0 || frames[b.first].keyframe || b.first == c.first);
    next += b.count;
  }
  EXPECT_EQ(next, c.last + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePlan,
                         ::testing::Values(PlanCase{"key_frames_in_short_batches", "KKKKKKKKKK", 0,
                                                    9, 4, 64, "0+4/0.0 4+4/1.0 8+2/2.0"},
                                           PlanCase{"chain_in_long_parts", "KDDDDDDDDDK", 0, 10, 4,
                                                    4, "0+4/0.0 4+4/0.1 8+2/0.2 10+1/3.0"},
                                           PlanCase{"key_before_a_chain_stays_apart", "KKDDKK", 0,
                                                    5, 4, 64, "0+1/0.0 1+3/1.0 4+2/2.0"},
                                           PlanCase{"range_inside", "KDDDKDDD", 4, 6, 4, 64,
                                                    "4+3/0.0"},
                                           PlanCase{"one_frame_batches", "KDKK", 0, 3, 1, 1,
                                                    "0+1/0.0 1+1/0.1 2+1/2.0 3+1/3.0"}));

// The key frame decoding starts at for a wanted frame; a wanted frame past the end counts as the
// last, and no frames at all give 0.
TEST(DecodeStart, IsTheLastKeyFrameAtOrBeforeTheWantedFrame) {
  struct Case {
    const char* kinds;
    std::uint64_t wanted, start;
  };
  for (const Case& c : {Case{"KDDKD", 4, 3}, Case{"KDDKD", 3, 3}, Case{"KDDKD", 2, 0},
                        Case{"KDKDD", 99, 2}, Case{"DDKD", 1, 0}, Case{"", 0, 0}, Case{"", 5, 0}}) {
    SCOPED_TRACE(std::string(c.kinds) + " " + std::to_string(c.wanted));
    EXPECT_EQ(DecodeStart(Frames(c.kinds), c.wanted), c.start);
  }
}

}  // namespace

// Residual runs against the prediction rule byte by byte: both chroma orders, every length
// around the loops' steps.
#include "codec/residual_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/codec/test_frames.h"

namespace {

TEST(ResidualRuns, RebuildAndSumFollowThePredictionRule) {
  const std::vector<std::uint8_t> residuals = RandomBytes(64, 17);
  for (const std::size_t offset : {std::size_t{4}, std::size_t{6}}) {
    for (std::uint32_t length = 0; length <= 40; length += 2) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
      // A frame whose bytes before offset are the predictors: Y from two before, U and V from
      // four before.
      std::vector<std::uint8_t> expected = RandomBytes(offset + length + 8, length);
      std::vector<std::uint8_t> frame = expected;
      const Predictors predictors = {expected[offset - 2],
                                     expected[offset % 4 == 0 ? offset - 3 : offset - 1],
                                     expected[offset % 4 == 0 ? offset - 1 : offset - 3]};
      for (std::size_t i = offset; i < offset + length; ++i) {
        expected[i] =
            static_cast<std::uint8_t>(expected[i - (i % 2 == 0 ? 2 : 4)] + residuals[i - offset]);
      }
      RebuildResiduals(residuals.data(), length, frame.data(), offset, predictors);
      EXPECT_EQ(frame, expected);

      // The sums from an index 2 mod 4 on, as from a chunk residual that stands there.
      ResidualSums sums{1, {2, 3}};
      AddSums(sums, residuals.data(), length, 2);
      ResidualSums model{1, {2, 3}};
      for (std::uint32_t k = 0; k < length; ++k) {
        std::uint8_t& sum = k % 2 == 0 ? model.luma : model.chroma[((k + 2) / 2) % 2];
        sum = static_cast<std::uint8_t>(sum + residuals[k]);
      }
      EXPECT_EQ(sums.luma, model.luma);
      EXPECT_EQ(sums.chroma[0], model.chroma[0]);
      EXPECT_EQ(sums.chroma[1], model.chroma[1]);
    }
  }
}

}  // namespace

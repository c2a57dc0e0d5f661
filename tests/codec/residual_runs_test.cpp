// SPDX-License-Identifier: BSD-2-Clause
// Runs of running values moved onto the frame's components, byte by byte against the rule, for
// every length around the loop's step and every alignment of the run.
#include "codec/residual_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/codec/test_frames.h"

namespace {

TEST(ResidualRuns, AddPatternAddsEachByteOfThePatternInTurn) {
  const std::vector<std::uint8_t> values = RandomBytes(64, 17);
  constexpr std::uint32_t kPattern = 0xF0817F01u;
  for (std::size_t shift = 0; shift < 8; ++shift) {
    for (std::size_t length = 0; length <= 40; ++length) {
      SCOPED_TRACE(testing::Message() << "shift " << shift << ", length " << length);
      std::vector<std::uint8_t> expected = RandomBytes(length + 16, 3);
      std::vector<std::uint8_t> out = expected;
      for (std::size_t i = 0; i < length; ++i) {
        expected[shift + i] =
            static_cast<std::uint8_t>(values[shift + i] + (kPattern >> (8 * (i % 4))));
      }
      AddPattern(values.data() + shift, out.data() + shift, length, kPattern);
      EXPECT_EQ(out, expected);
    }
  }
}

}  // namespace

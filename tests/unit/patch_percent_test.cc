// The progress arithmetic, against the definition of a whole percent, for
// lengths that divide by 100 and lengths that do not, up to the largest.
#include <gtest/gtest.h>

#include "patch_program/percent.h"

namespace {

TEST(Percent, EachPercentBeginsAtTheLeastCountThatReachesIt) {
  for (std::uint32_t length : {1u, 2u, 3u, 7u, 99u, 100u, 101u, 333u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
    for (unsigned percent = 1; percent <= 100; ++percent) {
      SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(percent) + "%");
      const std::uint64_t at = patch::WrittenForPercent(percent, length);
      EXPECT_GE(patch::WholePercent(at, length), percent);
      EXPECT_LT(patch::WholePercent(at - 1, length), percent);
    }
  }
}

TEST(Percent, WholePercentDropsTheFractionAndStopsAtAHundred) {
  struct Row {
    std::uint64_t written;
    std::uint32_t length;
    unsigned percent;
  };
  const Row rows[] = {
      {0, 1000, 0},          {9, 1000, 0},           {10, 1000, 1},    {333, 1000, 33},
      {999, 1000, 99},       {1000, 1000, 100},      {5000, 1000, 100}, {0, 0, 100},
      {0xFFFFFFFEu, 0xFFFFFFFFu, 99}, {0x80000000u, 0xFFFFFFFFu, 50},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(patch::WholePercent(row.written, row.length), row.percent) << row.written << " of " << row.length;
  }
}

}  // namespace

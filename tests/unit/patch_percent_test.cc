// The progress arithmetic, against the definition of a whole percent (the
// fraction of written × 100 ÷ length dropped), for lengths that divide by 100
// and lengths that do not, up to the largest.
#include <gtest/gtest.h>

#include "patch_program/percent.h"

namespace {

std::uint64_t WholePercent(std::uint64_t written, std::uint32_t length) { return written * 100 / length; }

TEST(Percent, EachPercentBeginsAtTheLeastCountThatReachesIt) {
  for (std::uint32_t length : {1u, 2u, 3u, 7u, 99u, 100u, 101u, 333u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
    for (unsigned percent = 1; percent <= 100; ++percent) {
      SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(percent) + "%");
      const std::uint64_t at = patch::WrittenForPercent(percent, length);
      EXPECT_GE(WholePercent(at, length), percent);
      EXPECT_LT(WholePercent(at - 1, length), percent);
    }
  }
}

TEST(Percent, BeginningsRoundUpAndAnEmptyRecordIsCompleteAtOnce) {
  struct Row {
    unsigned percent;
    std::uint32_t length;
    std::uint64_t at;
  };
  const Row rows[] = {
      {1, 1000, 10},        {33, 1000, 330},          {1, 101, 2},   {1, 1, 1},   {100, 1, 1},
      {1, 0, 0},            {100, 0, 0},              {50, 0xFFFFFFFFu, 0x80000000u},
      {99, 0xFFFFFFFFu, 4252017623u}, {100, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(patch::WrittenForPercent(row.percent, row.length), row.at) << row.percent << "% of " << row.length;
  }
}

}  // namespace

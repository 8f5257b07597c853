// The whole percentages of a record's progress, for any 32-bit length and
// any count written (commands may add up past the length), without overflow.
#pragma once

#include <cstdint>

namespace patch {

// The whole percent (fraction dropped) that `written` bytes of `length` make:
// 100 once the length is reached, and at once for a length of 0.
constexpr unsigned WholePercent(std::uint64_t written, std::uint32_t length) {
  if (length == 0 || written >= length) return 100;
  return static_cast<unsigned>(written * 100 / length);
}

// The least count written whose whole percent is `percent` (1 to 100) or
// more: `percent` × `length` ÷ 100, rounded up.
constexpr std::uint64_t WrittenForPercent(unsigned percent, std::uint32_t length) {
  return (percent * std::uint64_t{length} + 99) / 100;
}

}  // namespace patch

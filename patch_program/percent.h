// Where the whole percentages of a record's progress begin, for any 32-bit
// length, without overflow.
#pragma once

#include <cstdint>

namespace patch {

// The least count written whose whole percent (the fraction dropped) is
// `percent` (1 to 100) or more: `percent` × `length` ÷ 100, rounded up. The
// length is taken as its hundreds and the rest, so that nothing is divided
// in 64 bits (on 32-bit x86 a call to a library helper).
constexpr std::uint64_t WrittenForPercent(unsigned percent, std::uint32_t length) {
  const std::uint32_t hundreds = length / 100, rest = length % 100;
  return std::uint64_t{percent} * hundreds + (percent * rest + 99) / 100;
}

}  // namespace patch

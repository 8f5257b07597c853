// A small random generator that gives the same numbers on every compiler and platform.
#pragma once

#include <cstdint>

namespace sample_product {

// SplitMix64: a tiny generator whose output is the same on every compiler and
// platform (the standard distributions are not), so the product files are too.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A value in [0, bound); bound must not be 0.
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

  // A value in [low, high].
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) { return low + Below(high - low + 1); }

  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }

  // True with the chance percent / 100.
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

}  // namespace sample_product

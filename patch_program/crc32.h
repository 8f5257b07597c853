// The zero-seeded CRC-32 that identifies file versions: reflected, polynomial
// 0xEDB88320, register started at 0, no final inversion.
#pragma once

#include <cstdint>
#include <span>

namespace patch {

// The value over `bytes`, continuing from `crc` (0 for a whole file).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace patch

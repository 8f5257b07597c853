// The zero-seeded CRC-32 that identifies file versions: reflected, polynomial
// 0xEDB88320, register started at 0, no final inversion.
#pragma once

#include <cstdint>
#include <span>

namespace patch {

// The value over `bytes`, continuing from `crc` (0 for a whole file). Folds by
// carry-less multiplication where the processor allows it (never in the
// 32-bit Windows program) and uses the tables otherwise; both give the same
// value.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The two ways Crc32 takes, one by one, for tests and benchmarks.
std::uint32_t Crc32ByTables(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
bool Crc32FoldingUsable();
// Only where Crc32FoldingUsable() is true.
std::uint32_t Crc32ByFolding(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace patch

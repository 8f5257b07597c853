#include "patch_program/crc32.h"

#include <cstddef>

namespace patch {
namespace {

// Slicing by 8: table k gives the effect of a byte followed by k zero bytes,
// so eight bytes fold into the register with eight lookups and no loop-carried
// dependency between them. The tables live in zeroed storage and are filled
// on first use, which keeps 8 KB of constants out of the program file.
constexpr int kSlices = 8;
std::uint32_t g_tables[kSlices][256];
bool g_tables_ready = false;

void BuildTables() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    g_tables[0][i] = value;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (int i = 0; i < 256; ++i) {
      std::uint32_t previous = g_tables[k - 1][i];
      g_tables[k][i] = (previous >> 8) ^ g_tables[0][previous & 0xFF];
    }
  }
  g_tables_ready = true;
}

std::uint32_t LoadLittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  if (!g_tables_ready) BuildTables();
  const auto& t = g_tables;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 8) {
    std::uint32_t low = LoadLittleEndian32(p) ^ crc;
    std::uint32_t high = LoadLittleEndian32(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    p += 8;
    left -= 8;
  }
  while (left-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace patch

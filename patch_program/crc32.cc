#include "patch_program/crc32.h"

#include <cstddef>

// The 32-bit Windows program keeps to the tables: its image has no room for
// a second way, nor for the tests of whether the system (Windows 95 saves no
// vector registers, nor does anything before XP say it does) allows one.
#if defined(__x86_64__) || (defined(__i386__) && !defined(_WIN32))
#define CRC32_CAN_FOLD 1
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#include <xmmintrin.h>
#endif

namespace patch {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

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
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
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

// Pointer and length rather than a span: the 64-bit Windows convention
// passes a span through memory, which costs code at every call.
std::uint32_t ByTables(const std::uint8_t* p, std::size_t left, std::uint32_t crc) {
  if (!g_tables_ready) BuildTables();
  const auto& t = g_tables;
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

#if CRC32_CAN_FOLD

// Folding treats the message as a polynomial over GF(2) in the CRC's own bit
// order: the first bit of the first byte is the highest power, and the CRC of
// a message M is M(x)·x^32 mod P(x). A 16-byte block loaded little-endian is
// L(x)·x^64 + H(x), L being its low 64-bit half. A block with d more bits of
// message behind it may be replaced by L·(x^(d+64) mod P) + H·(x^d mod P),
// added into the block d bits further on, without changing the CRC; each
// product of a 64-bit half with a 32-bit remainder fits in 128 bits, and
// PCLMULQDQ forms it in one instruction.

// x^n mod P in the CRC's bit order (x^0 in the top bit).
constexpr std::uint32_t PowerOfXModP(int n) {
  std::uint32_t value = 0x80000000u;
  for (int i = 0; i < n; ++i) value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
  return value;
}
static_assert(PowerOfXModP(32) == kPolynomial, "x^32 mod P is P without its x^32 term");

// The multiplier that moves a 64-bit half n bits on. PCLMULQDQ's product of
// two halves, read in this bit order, comes out multiplied by x once more,
// so the remainder taken is that of x^(n-1); it fills the upper 32 bits.
constexpr std::uint64_t FoldMultiplier(int n) {
  return static_cast<std::uint64_t>(PowerOfXModP(n - 1)) << 32;
}

// Four blocks are folded at once, each 512 bits ahead, so that the products
// in flight hide the multiplier's latency.
constexpr int kBlocks = 4;
constexpr std::size_t kStride = kBlocks * 16;
constexpr std::uint64_t kAheadLow = FoldMultiplier(kStride * 8 + 64);
constexpr std::uint64_t kAheadHigh = FoldMultiplier(kStride * 8);

// Large files come from memory faster when asked for this far ahead; a
// prefetch past the end of the bytes does no harm, it never faults.
constexpr std::size_t kPrefetchAhead = 1024;

#define CRC32_FOLD_TARGET gnu::target("pclmul")

[[CRC32_FOLD_TARGET, gnu::always_inline]] inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Vector spills expect the 16-byte stack alignment that the compiler assumes
// everywhere; the 32-bit Windows program's entry establishes it.
[[CRC32_FOLD_TARGET]] std::uint32_t ByFolding(const std::uint8_t* p, std::size_t left, std::uint32_t crc) {
  // Below two strides there is nothing to fold.
  if (left < 2 * kStride) return ByTables(p, left, crc);
  // The register so far joins the message at its first four bytes.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  const __m128i ahead = _mm_set_epi64x(static_cast<long long>(kAheadHigh), static_cast<long long>(kAheadLow));
  for (p += kStride, left -= kStride; left >= kStride; p += kStride, left -= kStride) {
    _mm_prefetch(reinterpret_cast<const char*>(p + kPrefetchAhead), _MM_HINT_T0);
    __m128i low0 = _mm_clmulepi64_si128(x0, ahead, 0x00);
    __m128i low1 = _mm_clmulepi64_si128(x1, ahead, 0x00);
    __m128i low2 = _mm_clmulepi64_si128(x2, ahead, 0x00);
    __m128i low3 = _mm_clmulepi64_si128(x3, ahead, 0x00);
    x0 = _mm_xor_si128(_mm_xor_si128(low0, _mm_clmulepi64_si128(x0, ahead, 0x11)), Load(p));
    x1 = _mm_xor_si128(_mm_xor_si128(low1, _mm_clmulepi64_si128(x1, ahead, 0x11)), Load(p + 16));
    x2 = _mm_xor_si128(_mm_xor_si128(low2, _mm_clmulepi64_si128(x2, ahead, 0x11)), Load(p + 32));
    x3 = _mm_xor_si128(_mm_xor_si128(low3, _mm_clmulepi64_si128(x3, ahead, 0x11)), Load(p + 48));
  }
  // The four blocks, read as 64 bytes of message, have the CRC of all the
  // bytes they stand for; the tables finish them and the bytes after them.
  std::uint8_t folded[kStride];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded + 16), x1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded + 32), x2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded + 48), x3);
  return ByTables(p, left, ByTables(folded, kStride, 0));
}

bool FoldingUsable() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_PCLMUL) && (edx & bit_SSE2);
}

#else

std::uint32_t ByFolding(const std::uint8_t* p, std::size_t left, std::uint32_t crc) {
  return ByTables(p, left, crc);
}

bool FoldingUsable() { return false; }

#endif  // CRC32_CAN_FOLD

// The way Crc32 takes, chosen at its first call: CPUID is slow, under a
// hypervisor very slow.
using CrcFunction = std::uint32_t(const std::uint8_t* p, std::size_t left, std::uint32_t crc);
CrcFunction* g_chosen = nullptr;

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  if (g_chosen == nullptr) g_chosen = FoldingUsable() ? ByFolding : ByTables;
  return g_chosen(bytes.data(), bytes.size(), crc);
}

std::uint32_t Crc32ByTables(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  return ByTables(bytes.data(), bytes.size(), crc);
}

bool Crc32FoldingUsable() { return FoldingUsable(); }

std::uint32_t Crc32ByFolding(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  return ByFolding(bytes.data(), bytes.size(), crc);
}

}  // namespace patch

// The cost of the two ways to check the written patch program file against
// its deflated resource: inflating the resource a second time and comparing
// piece by piece (what the front end does), or a keyed digest taken while
// writing and again while reading the file back (SipHash-2-4 over each
// piece). Reads a file, deflates it at zlib's best level once, then times
// each pass over it in pieces of 1 MiB.
//   check_pass_bench FILE
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of a whole buffer, fed piece by piece (as a streaming digest
// would be: its state carried over, 8 bytes at a time).
struct SipHash {
  std::uint64_t v0, v1, v2, v3;
  std::uint64_t length = 0;
  SipHash(std::uint64_t k0, std::uint64_t k1)
      : v0(k0 ^ 0x736f6d6570736575ull), v1(k1 ^ 0x646f72616e646f6dull), v2(k0 ^ 0x6c7967656e657261ull),
        v3(k1 ^ 0x7465646279746573ull) {}
  void Round() {
    v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
    v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
  }
  // Whole words only (pieces are multiples of 8 but the last).
  void Update(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::uint64_t m;
      std::memcpy(&m, p + i, 8);
      v3 ^= m; Round(); Round(); v0 ^= m;
    }
    length += n;
  }
  std::uint64_t Final() {
    std::uint64_t b = length << 56;
    v3 ^= b; Round(); Round(); v0 ^= b;
    v2 ^= 0xff; Round(); Round(); Round(); Round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: check_pass_bench FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uLongf bound = compressBound(file.size());
  std::vector<std::uint8_t> deflated(bound);
  auto start = std::chrono::steady_clock::now();
  if (compress2(deflated.data(), &bound, file.data(), file.size(), 9) != Z_OK) return 1;
  deflated.resize(bound);
  std::printf("file %zu bytes, deflated %zu bytes in %.1f s\n", file.size(), deflated.size(), Seconds(start));

  // One inflate pass in pieces of 1 MiB, compared with the file.
  start = std::chrono::steady_clock::now();
  z_stream zs{};
  inflateInit(&zs);
  zs.next_in = deflated.data();
  zs.avail_in = static_cast<uInt>(deflated.size());
  std::vector<std::uint8_t> piece(kPiece);
  std::size_t at = 0;
  bool same = true;
  for (;;) {
    zs.next_out = piece.data();
    zs.avail_out = static_cast<uInt>(piece.size());
    int result = inflate(&zs, Z_NO_FLUSH);
    std::size_t made = piece.size() - zs.avail_out;
    same = same && std::memcmp(piece.data(), file.data() + at, made) == 0;
    at += made;
    if (result == Z_STREAM_END || made == 0) break;
  }
  inflateEnd(&zs);
  std::printf("inflate and compare: %.3f s (%s)\n", Seconds(start), same ? "same" : "DIFFERENT");

  // One digest pass in pieces of 1 MiB.
  start = std::chrono::steady_clock::now();
  SipHash digest(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
  for (std::size_t i = 0; i < file.size(); i += kPiece) digest.Update(file.data() + i, std::min(kPiece, file.size() - i));
  std::uint64_t value = digest.Final();
  std::printf("SipHash-2-4: %.3f s (%016llx)\n", Seconds(start), static_cast<unsigned long long>(value));
  return 0;
}

// The cost of the two ways to check the written patch program file against
// its deflated resource: inflating the resource a second time and comparing
// piece by piece (the front end's way without a key), or a keyed digest
// taken while writing and again while reading the file back
// (front_end::KeyedDigest over each piece, its way with a key). Reads a
// file, deflates it at zlib's best level once, then times each pass over it
// in pieces of 1 MiB.
//   check_pass_bench FILE
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "front_end/KeyedDigest.h"

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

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
  front_end::KeyedDigest digest({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  for (std::size_t i = 0; i < file.size(); i += kPiece) {
    digest.Add(std::span(file).subspan(i, std::min(kPiece, file.size() - i)));
  }
  std::uint64_t value = digest.Finish();
  std::printf("SipHash-2-4: %.3f s (%016llx)\n", Seconds(start), static_cast<unsigned long long>(value));
  return 0;
}

// Unpacks one kept piece (xz_pieces_bench --keep-piece) several times on one
// thread and prints the time per MiB: built for Windows by
// run_wine_timer.sh, so that the decoder is timed as the shipped programs
// run it, under Wine (and qemu for the 32-bit build). Built with
// KEYED_DIGEST_TIMER (the script takes the keyed digest from the commit
// before it was removed), it times a SipHash-2-4 pass over the unpacked
// piece too: the other check of the written file.
//
//   xz_piece_timer PIECE.xz LENGTH [ROUNDS]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "patch_resource/xz_piece.h"
#ifdef KEYED_DIGEST_TIMER
#include "front_end/KeyedDigest.h"
#endif

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xz_piece_timer PIECE.xz LENGTH [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> piece((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> out(std::strtoull(argv[2], nullptr, 10));
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = patch_resource::DecodeXzPiece(piece, out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != patch_resource::XzPieceResult::kOk) {
      std::fprintf(stderr, "xz_piece_timer: %s\n", patch_resource::XzPieceResultText(result));
      return 1;
    }
    if (seconds < best) best = seconds;
  }
  const double mib = static_cast<double>(out.size()) / (1 << 20);
  std::printf("%zu bytes from %zu: best of %d %.3f s, %.4f s/MiB", out.size(), piece.size(), rounds, best, best / mib);
#ifdef KEYED_DIGEST_TIMER
  double digest_best = 1e30;
  std::uint64_t digest = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    digest ^= front_end::DigestOf(front_end::DigestKey{1, 2, 3}, out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < digest_best) digest_best = seconds;
  }
  std::printf("; keyed digest %.3f s, %.4f s/MiB (%016llx)", digest_best, digest_best / mib,
              static_cast<unsigned long long>(digest));
#endif
  std::printf("\n");
  return 0;
}

// Unpacks one kept piece (xz_pieces_bench --keep-piece) several times on one
// thread and prints the time per MiB: built for Windows by
// run_wine_timer.sh, so that the decoder is timed as the shipped programs
// run it, under Wine (and qemu for the 32-bit build).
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
  std::printf("%zu bytes from %zu: best of %d %.3f s, %.4f s/MiB\n", out.size(), piece.size(), rounds, best,
              best / (static_cast<double>(out.size()) / (1 << 20)));
  return 0;
}

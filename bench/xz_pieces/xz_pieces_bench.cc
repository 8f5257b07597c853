// Sizes and times of a file compressed as independent .xz pieces: for each
// piece size, the pieces made on worker threads (the sum of their sizes and
// of the CPU time making them took), then unpacked one after another on one
// thread (time per MiB) and compared with the file.
//
//   xz_pieces_bench FILE [--mib 8,16,32,64] [--threads N] [--keep-piece DIR]
//
// --keep-piece writes each size's first piece and its length to DIR
// (piece-<MiB>.xz, piece-<MiB>.length), for timing the decoder elsewhere
// (xz_piece_timer, under Wine).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "patch_resource/xz_piece.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every field but file has a usable default, so an empty file name is what marks a command line as
// incomplete.
struct Options {
  std::string file;
  std::vector<std::size_t> mib = {8, 16, 32, 64};
  unsigned threads = 4;
  // Empty means that no piece is kept.
  std::string keep_piece;
};

// Gives false for a second file name, an unknown option, an option whose value is missing, or no
// file at all. A repeated option replaces its earlier value.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--mib" && has_value) {
      // The defaults go first, so a given list replaces them instead of adding to them.
      options.mib.clear();
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        options.mib.push_back(std::strtoul(p, &end, 10));
        // Steps over one comma: "8,16" gives 8 with end at the comma, then 16 with end at the
        // closing null, which stops the loop.
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg == "--threads" && has_value) {
      // 0, or a text without digits, becomes 1, as with no worker nothing would be encoded.
      options.threads = static_cast<unsigned>(std::max(1ul, std::strtoul(argv[++i], nullptr, 10)));
    } else if (arg == "--keep-piece" && has_value) {
      options.keep_piece = argv[++i];
    } else if (options.file.empty() && arg[0] != '-') {
      options.file = arg;
    } else {
      return false;
    }
  }
  return !options.file.empty();
}

// The clock counts only the calling thread's own processor time, so two readings can be subtracted
// only when the same thread took both.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// pieces[i] holds the file's bytes from i * piece_size on, whichever worker made it. cpu_seconds
// can exceed wall_seconds: four workers busy for 10 s give about 40 against 10.
struct Encoded {
  std::vector<Bytes> pieces;
  double cpu_seconds = 0;
  double wall_seconds = 0;
};

Encoded EncodeAll(const Bytes& file, std::size_t piece_size, unsigned threads) {
  // Rounds up, so a shorter last piece counts too: 20 MiB in pieces of 8 MiB gives 3, of 8, 8 and
  // 4 MiB. An empty file gives none.
  const std::size_t count = (file.size() + piece_size - 1) / piece_size;
  Encoded encoded;
  // Sized before any worker starts: each then writes only its own elements of pieces and cpu, and
  // neither vector moves, so no lock is needed.
  encoded.pieces.resize(count);
  std::vector<double> cpu(threads, 0);
  std::atomic<std::size_t> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    // t is copied because the loop goes on changing it while the workers run.
    workers.emplace_back([&, t] {
      const double begin = ThreadCpuSeconds();
      // The atomic step hands each index to exactly one worker, and a worker that finishes early
      // takes the next, so slow pieces don't hold up the rest.
      for (std::size_t i = next++; i < count; i = next++) {
        const std::size_t at = i * piece_size;
        const std::size_t length = std::min(piece_size, file.size() - at);
        if (!patch_resource::EncodeXzPiece(std::span(file).subspan(at, length), encoded.pieces[i])) {
          std::fprintf(stderr, "xz_pieces_bench: piece %zu: no memory\n", i);
          std::exit(1);
        }
      }
      cpu[t] = ThreadCpuSeconds() - begin;
    });
  }
  // The CPU times may be added up only after every worker has stored its own.
  for (auto& worker : workers) worker.join();
  encoded.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (double seconds : cpu) encoded.cpu_seconds += seconds;
  return encoded;
}

// Seconds to unpack every piece on this thread; exits on any mismatch.
double DecodeAll(const Bytes& file, std::size_t piece_size, const Encoded& encoded) {
  // One buffer serves all pieces. Its zero-filling touches the memory before the first timed
  // decode.
  Bytes out(piece_size);
  double seconds = 0;
  for (std::size_t i = 0; i < encoded.pieces.size(); ++i) {
    const std::size_t at = i * piece_size;
    const std::size_t length = std::min(piece_size, file.size() - at);
    const auto start = std::chrono::steady_clock::now();
    // The span has the exact unpacked length, which for the last piece may be less than the
    // buffer's.
    const auto result = patch_resource::DecodeXzPiece(encoded.pieces[i], std::span(out).first(length));
    // The clock stops before the comparison, so only decoding is counted.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != patch_resource::XzPieceResult::kOk || !std::equal(out.begin(), out.begin() + length, file.begin() + at)) {
      std::fprintf(stderr, "xz_pieces_bench: piece %zu does not come back: %s\n", i,
                   patch_resource::XzPieceResultText(result));
      std::exit(1);
    }
  }
  return seconds;
}

void KeepFirstPiece(const std::string& folder, std::size_t mib, const Bytes& file, const Encoded& encoded) {
  const std::string base = folder + "/piece-" + std::to_string(mib);
  std::ofstream(base + ".xz", std::ios::binary)
      .write(reinterpret_cast<const char*>(encoded.pieces[0].data()), static_cast<std::streamsize>(encoded.pieces[0].size()));
  // The unpacked length in bytes, which the decoder's caller needs to size its output; a file
  // shorter than the piece size gives its own length.
  std::ofstream(base + ".length") << std::min(mib << 20, file.size()) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: xz_pieces_bench FILE [--mib 8,16,32,64] [--threads N] [--keep-piece DIR]\n");
    return 2;
  }
  std::ifstream in(options.file, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("%s: %zu bytes, %u threads making the pieces\n", options.file.c_str(), file.size(), options.threads);
  // The columns must stay in the order of the values printed for each row below.
  std::printf("| piece | pieces | encoded bytes | of the file | encode CPU s | encode wall s | decode s/MiB (1 thread) | decoder memory per piece |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (std::size_t mib : options.mib) {
    const std::size_t piece_size = mib << 20;
    const Encoded encoded = EncodeAll(file, piece_size, options.threads);
    std::uint64_t total = 0;
    for (const Bytes& piece : encoded.pieces) total += piece.size();
    const double decode = DecodeAll(file, piece_size, encoded);
    if (!options.keep_piece.empty()) KeepFirstPiece(options.keep_piece, mib, file, encoded);
    // The decode time is divided by the whole file's MiB, so rows of different piece sizes compare
    // directly.
    std::printf("| %zu MiB | %zu | %llu | %.2f %% | %.0f | %.0f | %.4f | %llu |\n", mib, encoded.pieces.size(),
                static_cast<unsigned long long>(total), 100.0 * static_cast<double>(total) / static_cast<double>(file.size()),
                encoded.cpu_seconds, encoded.wall_seconds, decode / (static_cast<double>(file.size()) / (1 << 20)),
                static_cast<unsigned long long>(patch_resource::XzPieceDecoderMemory(piece_size)));
    // Shows each row as soon as its size is done, even when the output goes to a pipe or file.
    std::fflush(stdout);
  }
  return 0;
}

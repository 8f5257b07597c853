// Times the delta search over one pair of files and says what stream it gives, to compare builds of the search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/patch_maker/delta_search.h"
#include "tools/patch_maker/old_file_index.h"
#include "tools/patch_maker/whole_file.h"
#include "tools/payload_writer/payload_writer.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: delta_search_bench OLD NEW [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  std::string error;
  const auto old_file = patch_maker::ReadWholeFile(argv[1], error);
  const auto new_file = old_file ? patch_maker::ReadWholeFile(argv[2], error) : std::nullopt;
  if (!new_file) {
    std::fprintf(stderr, "delta_search_bench: %s\n", error.c_str());
    return 1;
  }
  // The best of the rounds: the machine is shared, and the least disturbed
  // round is the one that tells the code's own cost.
  double best_index = 1e9, best_search = 1e9;
  patch_maker::Bytes stream;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    const auto index = patch_maker::IndexOldFile(*old_file);
    best_index = std::min(best_index, SecondsSince(start));
    start = std::chrono::steady_clock::now();
    stream = patch_maker::MakeCommandStream(*index, *new_file).bytes();
    best_search = std::min(best_search, SecondsSince(start));
  }
  std::printf("%s -> %s: %zu -> %zu bytes; index %.3f s, search %.3f s (best of %d); stream %zu bytes, CRC %08x\n",
              argv[1], argv[2], old_file->size(), new_file->size(), best_index, best_search, rounds, stream.size(),
              static_cast<unsigned>(payload_writer::FileCrc(stream)));
  return 0;
}

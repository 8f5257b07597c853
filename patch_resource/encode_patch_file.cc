// Writes the packed form of a patch program file, which the Windows builds
// put into Update.exe and patch.dll in place of the file itself:
//   encode_patch_file <patch program file> <out>
// The output is written under a temporary name and renamed into place. The
// pieces are packed on as many threads as the machine runs at once, as far
// as half its memory holds them (each thread takes
// PatchFileEncoderMemory).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "patch_resource/patch_file_pieces.h"

namespace {

unsigned EncoderThreads() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t memory = pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : 0;
  const std::uint64_t fit = memory / 2 / patch_resource::PatchFileEncoderMemory(patch_resource::kPackedPieceSize);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(fit, 1, std::max(std::thread::hardware_concurrency(), 1u)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: encode_patch_file <patch program file> <out>\n");
    return 2;
  }
  std::filesystem::path temporary;
  std::error_code ignored;
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + argv[1]);
    const std::uint64_t size = std::filesystem::file_size(argv[1]);
    std::filesystem::path out(argv[2]);
    temporary = out;
    temporary += ".part";
    std::uint64_t packed_size = 0;
    const unsigned threads = EncoderThreads();
    {
      std::ofstream written(temporary, std::ios::binary | std::ios::trunc);
      patch_resource::PatchFileEncoder encoder(
          size,
          [&](std::span<const std::uint8_t> piece) {
            written.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
            packed_size += piece.size();
          },
          threads);
      // The file is read a part at a time: neither it nor its packed form
      // is ever held whole, only a piece for each thread.
      std::vector<std::uint8_t> part(std::size_t{1} << 20);
      for (std::uint64_t left = size; left > 0;) {
        auto some = std::span(part).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, part.size())));
        if (!in.read(reinterpret_cast<char*>(some.data()), static_cast<std::streamsize>(some.size()))) {
          throw std::runtime_error(std::string("cannot read ") + argv[1]);
        }
        encoder.Add(some);
        left -= some.size();
      }
      encoder.Finish();
      if (!written.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, out);
    temporary.clear();
    std::printf("%s: %llu bytes packed to %llu on %u threads of %llu MiB each\n", argv[2],
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed_size), threads,
                static_cast<unsigned long long>(
                    patch_resource::PatchFileEncoderMemory(patch_resource::kPackedPieceSize) >> 20));
  } catch (const std::exception& error) {
    // A half-written output is not left behind.
    if (!temporary.empty()) std::filesystem::remove(temporary, ignored);
    std::fprintf(stderr, "encode_patch_file: %s\n", error.what());
    return 1;
  }
  return 0;
}

// Writes the deflated form of a patch program file, which the Windows builds
// put into Update.exe and patch.dll in place of the file itself:
//   deflate_patch_file <patch program file> <out>
// The output is written under a temporary name and renamed into place. The
// pieces are deflated on as many threads as the machine runs at once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "patch_resource/patch_file_pieces.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: deflate_patch_file <patch program file> <out>\n");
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
    std::uint64_t deflated_size = 0;
    {
      std::ofstream written(temporary, std::ios::binary | std::ios::trunc);
      patch_resource::PatchFileDeflater deflater(
          size,
          [&](std::span<const std::uint8_t> piece) {
            written.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
            deflated_size += piece.size();
          },
          std::max(std::thread::hardware_concurrency(), 1u));
      // The file is read a piece at a time: neither it nor its deflated
      // form is ever held whole, only a piece for each thread.
      std::vector<std::uint8_t> piece(patch_resource::kPatchFilePieceSize);
      for (std::uint64_t left = size; left > 0;) {
        auto part = std::span(piece).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size())));
        if (!in.read(reinterpret_cast<char*>(part.data()), static_cast<std::streamsize>(part.size()))) {
          throw std::runtime_error(std::string("cannot read ") + argv[1]);
        }
        deflater.Add(part);
        left -= part.size();
      }
      deflater.Finish();
      if (!written.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, out);
    temporary.clear();
    std::printf("%s: %llu bytes deflated to %llu\n", argv[2], static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(deflated_size));
  } catch (const std::exception& error) {
    // A half-written output is not left behind.
    if (!temporary.empty()) std::filesystem::remove(temporary, ignored);
    std::fprintf(stderr, "deflate_patch_file: %s\n", error.what());
    return 1;
  }
  return 0;
}

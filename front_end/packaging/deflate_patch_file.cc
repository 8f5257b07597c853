// Writes the deflated form of a patch program file, which the Windows builds
// put into Update.exe and patch.dll in place of the file itself:
//   deflate_patch_file <patch program file> <out>
// The output is written under a temporary name and renamed into place.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "front_end/PatchFilePieces.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: deflate_patch_file <patch program file> <out>\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> file(std::filesystem::file_size(argv[1]));
    if (!in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()))) {
      throw std::runtime_error(std::string("cannot read ") + argv[1]);
    }
    auto deflated = front_end::DeflatePatchFile(file);
    std::filesystem::path out(argv[2]);
    auto temporary = out;
    temporary += ".part";
    {
      std::ofstream written(temporary, std::ios::binary | std::ios::trunc);
      written.write(reinterpret_cast<const char*>(deflated.data()), static_cast<std::streamsize>(deflated.size()));
      if (!written.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, out);
    std::printf("%s: %zu bytes deflated to %zu\n", argv[2], file.size(), deflated.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "deflate_patch_file: %s\n", error.what());
    return 1;
  }
  return 0;
}

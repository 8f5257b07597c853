// Writes the deflated form of a patch program file, which the Windows builds
// put into Update.exe and patch.dll in place of the file itself:
//   deflate_patch_file <patch program file> <out>
// The file is read and deflated piece by piece (never held whole); the output
// is written under a temporary name and renamed into place.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/payload_writer/patch_file_deflater.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: deflate_patch_file <patch program file> <out>\n");
    return 2;
  }
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "deflate_patch_file: %s\n", message.c_str());
    return 1;
  };
  std::error_code code;
  const std::uint64_t size = std::filesystem::file_size(argv[1], code);
  std::ifstream in(argv[1], std::ios::binary);
  if (code || !in) return fail(std::string("cannot read ") + argv[1]);
  const std::filesystem::path out(argv[2]);
  auto temporary = out;
  temporary += ".part";
  std::uint64_t deflated_size = 0;
  {
    std::ofstream written(temporary, std::ios::binary | std::ios::trunc);
    std::string error;
    const bool deflated = written && payload_writer::DeflatePatchFileStream(in, size, written, error);
    if (deflated) deflated_size = static_cast<std::uint64_t>(written.tellp());
    if (!deflated || !written.flush()) {
      written.close();
      std::filesystem::remove(temporary, code);
      return fail(std::string(argv[1]) + ": " + (error.empty() ? "cannot write " + temporary.string() : error));
    }
  }
  std::filesystem::rename(temporary, out, code);
  if (code) return fail("cannot put " + out.string() + " in place: " + code.message());
  std::printf("%s: %llu bytes deflated to %llu\n", argv[2], static_cast<unsigned long long>(size),
              static_cast<unsigned long long>(deflated_size));
  return 0;
}

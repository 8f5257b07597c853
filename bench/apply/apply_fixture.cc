// Writes the files of the apply benchmark into a folder:
//   Target.bin  the old file: SIZE_MB MiB of pseudo-random bytes;
//   Target.new  the file the record rebuilds: the old one with 512 bytes
//               rewritten in every 64 KiB, so its stream is mostly copies;
//   patch       IMAGE followed by one record (no backup) that turns
//               Target.bin into Target.new.
//
//   apply_fixture IMAGE FOLDER SIZE_MB
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/payload_writer/payload_writer.h"

namespace {

using payload_writer::Bytes;

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool ReadFile(const std::string& path, Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[65536];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + count);
  std::fclose(file);
  return true;
}

void Fill(Bytes& bytes, std::size_t from, std::size_t count, std::uint64_t& state) {
  for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<std::uint8_t>(state >> 24);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: apply_fixture IMAGE FOLDER SIZE_MB\n");
    return 2;
  }
  Bytes image;
  if (!ReadFile(argv[1], image)) {
    std::fprintf(stderr, "apply_fixture: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string folder = std::string(argv[2]) + "/";
  std::size_t size = static_cast<std::size_t>(std::atoi(argv[3])) << 20;

  std::uint64_t state = 0x243F6A8885A308D3ull;
  Bytes old_file(size);
  Fill(old_file, 0, size, state);
  Bytes new_file = old_file;
  for (std::size_t at = 0; at < size; at += 65536) Fill(new_file, at + 1000, 512, state);

  auto record = payload_writer::PatchRecord("Target.bin", old_file, new_file, patch::format::kNoBackupFlag);
  Bytes program;
  if (payload_writer::Assemble(image, payload_writer::EncodeRecord(record), program) !=
      payload_writer::AssembleStatus::kAssembled) {
    std::fprintf(stderr, "apply_fixture: the image holds the record magic\n");
    return 1;
  }
  bool ok = WriteFile(folder + "Target.bin", old_file) && WriteFile(folder + "Target.new", new_file) &&
            WriteFile(folder + "patch", program);
  if (!ok) std::fprintf(stderr, "apply_fixture: cannot write into %s\n", argv[2]);
  return ok ? 0 : 1;
}

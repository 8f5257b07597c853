// The least time any patch program needs to apply one record to a large
// file on this machine: only the record's file work, with nothing to decode.
// It checks the old file's CRC, writes the new file's bytes in 256 KiB
// pieces (taken from memory, as a decoder with no cost would give them),
// starts their writeback as it goes, flushes the file to the disk, then
// reads it back for its CRC. The new file is read into memory before the
// clock starts.
//
//   io_floor OLD NEW OUTPUT
// prints the seconds the file work took, then the old file's CRC (printed so
// that its reckoning cannot be left out by the compiler).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "patch_program/crc32.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/paths_posix.h"

namespace {

constexpr std::size_t kPiece = 1 << 18;  // the patch program's output pieces

// Through the patch program's own file layer: a mapping for the CRC, and
// writes whose writeback starts as they are made.
platform::PosixFiles files;

bool FileCrc(const char* path, std::uint32_t& crc) {
  auto file = files.OpenForReading(platform::WindowsStylePath(path));
  if (!file) return false;
  auto size = files.Size(*file);
  auto mapping = size ? files.MapForReading(*file, 0, *size) : std::nullopt;
  files.Close(*file);
  if (!mapping) return false;
  crc = patch::Crc32(mapping->bytes());
  files.Unmap(*mapping);
  return true;
}

bool WriteFlushed(const char* path, const std::vector<std::uint8_t>& bytes) {
  const platform::Text windows_path = platform::WindowsStylePath(path);
  auto file = files.CreateNew(windows_path);  // a new file, as the patch program writes
  if (!file) return false;
  bool written = true;
  for (std::size_t offset = 0; written && offset < bytes.size(); offset += kPiece) {
    written = files.Write(*file, std::span(bytes).subspan(offset, std::min(kPiece, bytes.size() - offset)));
  }
  written = written && files.Flush(*file);
  files.Close(*file);
  return written;
}

bool ReadWhole(const char* path, std::vector<std::uint8_t>& bytes) {
  int file = ::open(path, O_RDONLY);
  struct stat status;
  if (file < 0 || ::fstat(file, &status) != 0) return false;
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t total = 0;
  ssize_t count;
  while (total < bytes.size() && (count = ::read(file, bytes.data() + total, bytes.size() - total)) > 0) total += count;
  ::close(file);
  return total == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_floor OLD NEW OUTPUT\n");
    return 2;
  }
  std::vector<std::uint8_t> new_bytes;
  if (!ReadWhole(argv[2], new_bytes)) return std::perror(argv[2]), 1;
  const std::uint32_t new_crc = patch::Crc32(new_bytes);

  auto start = std::chrono::steady_clock::now();
  std::uint32_t old_crc = 0, written_crc = 0;
  if (!FileCrc(argv[1], old_crc)) return std::perror(argv[1]), 1;
  if (!WriteFlushed(argv[3], new_bytes) || !FileCrc(argv[3], written_crc)) return std::perror(argv[3]), 1;
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  if (written_crc != new_crc) return std::fprintf(stderr, "%s: read back wrong\n", argv[3]), 1;
  std::printf("%.3f %08x\n", took.count(), old_crc);
  return 0;
}

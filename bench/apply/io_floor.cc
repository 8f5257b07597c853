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
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "patch_program/crc32.h"

namespace {

constexpr std::size_t kPiece = 1 << 18;  // the patch program's output pieces

// Through a mapping, as the patch program reads the files it checks.
bool FileCrc(const char* path, std::uint32_t& crc) {
  int file = ::open(path, O_RDONLY);
  struct stat status;
  if (file < 0 || ::fstat(file, &status) != 0) return false;
  auto size = static_cast<std::size_t>(status.st_size);
  void* view = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  ::close(file);
  if (view == MAP_FAILED) return false;
  crc = patch::Crc32({static_cast<const std::uint8_t*>(view), size});
  if (view != nullptr) ::munmap(view, size);
  return true;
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

bool WriteFlushed(const char* path, const std::vector<std::uint8_t>& bytes) {
  ::unlink(path);  // a new file, as the patch program writes
  int file = ::open(path, O_CREAT | O_EXCL | O_WRONLY, 0644);
  if (file < 0) return false;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
    std::size_t size = bytes.size() - offset < kPiece ? bytes.size() - offset : kPiece;
    if (::write(file, bytes.data() + offset, size) != static_cast<ssize_t>(size)) return false;
    ::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  }
  bool flushed = ::fsync(file) == 0;
  return ::close(file) == 0 && flushed;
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

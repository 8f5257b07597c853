/*
 * Gives a file's bytes as one view, whichever way they were got. Open tries Map on a regular file
 * that is not empty, and leaves the rest to a whole read, which also supplies the error text. The
 * view points into the mapping or into read_, so it lasts no longer than the object.
 */
#include "tools/patch_maker/read_only_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "tools/patch_maker/descriptor_read.h"
#include "tools/patch_maker/large_buffer.h"

namespace patch_maker {

ReadOnlyFile::~ReadOnlyFile() {
  if (mapped_ != nullptr) munmap(mapped_, view_.size());
}

bool ReadOnlyFile::Open(const std::filesystem::path& path, std::string& error) {
  std::error_code code;
  if (!std::filesystem::is_directory(path, code)) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (descriptor >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      // A mapping outlives its descriptor, so the descriptor can be closed whether or not Map
      // succeeded.
      const bool mapped = Map(descriptor, static_cast<std::uint64_t>(info.st_size));
      ::close(descriptor);
      if (mapped) return true;
    } else if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
  auto bytes = ReadWholeFile(path, error);
  if (!bytes) return false;
  read_ = std::move(*bytes);
  view_ = read_;
  return true;
}

bool ReadOnlyFile::Map(int descriptor, std::uint64_t size) {
  // A second mapping would lose the first, whose address and length are kept only in mapped_ and
  // view_.
  if (mapped_ != nullptr || !read_.empty() || size == 0 || size > SIZE_MAX) return false;
  void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped != MAP_FAILED) {
    mapped_ = mapped;
    view_ = std::span(static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(size));
    return true;
  }
  Bytes bytes;
  ReserveLarge(bytes, static_cast<std::size_t>(size));
  bytes.resize(static_cast<std::size_t>(size));
  // A short count, as from a file that has shrunk since its size was taken, is a failure.
  if (ReadAtMost(descriptor, 0, bytes) != std::optional<std::size_t>(bytes.size())) return false;
  read_ = std::move(bytes);
  view_ = read_;
  return true;
}

// The pages are those of a read-only mapping of the file: letting go of them
// drops nothing the file does not hold, and the next read maps them again.
// Bytes read into memory (no mapping) are kept.
void ReadOnlyFile::ReleasePages(std::span<const std::uint8_t> passed) {
  if (mapped_ == nullptr || passed.empty()) return;
  const auto base = reinterpret_cast<std::uintptr_t>(view_.data());
  const auto from = reinterpret_cast<std::uintptr_t>(passed.data());
  // Compares by subtraction, so that no sum of address and length can overflow.
  if (from < base || from - base > view_.size() || passed.size() > view_.size() - (from - base)) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise wants a start on a page: with pages of 4096 bytes, a part from offset 5000 is released
  // from 4096.
  const std::uintptr_t start = from & ~(page - 1);  // the mapping starts on a page
  const std::uintptr_t end = from + passed.size();
  madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace patch_maker

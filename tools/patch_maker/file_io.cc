/*
 * Reads whole files, writes new ones so that a failure leaves the old file alone, and maps files
 * for reading. For a NewFileBeside the order is Create, then Write for each piece, then Verify if
 * wanted, then Commit; the destructor removes a file that was not committed. Verify works from the
 * sizes and CRCs that Write stored. ReadOnlyFile offers one view over either a mapping or bytes in
 * memory, so its users need not know which they have. The system calls that differ on Windows sit
 * behind a few small functions.
 */
#include "tools/patch_maker/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "patch_program/crc32.h"
#include "tools/patch_maker/large_buffer.h"

namespace patch_maker {

std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
  std::error_code code;
  // Tested first because on some systems a folder can be opened as a stream, and the size found
  // below would then mean nothing.
  if (std::filesystem::is_directory(path, code)) {
    error = path.string() + ": is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot be opened: " + std::strerror(errno);
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 on failure, so the sign is tested before the cast to unsigned. The largest size
  // let through is 4 GiB less one byte.
  if (size < 0 || static_cast<std::uint64_t>(size) > 0xFFFFFFFFu) {
    error = path.string() + ": size cannot be read or is over 4 GiB";
    return std::nullopt;
  }
  Bytes bytes;
  ReserveLarge(bytes, static_cast<std::size_t>(size));
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // Catches a read error and a file that shrank after its size was taken. An empty file passes,
  // with 0 bytes asked for and 0 read.
  if (in.gcount() != size) {
    error = path.string() + ": cannot be read whole";
    return std::nullopt;
  }
  return bytes;
}

std::optional<payload_writer::TimeStamp> LastWriteLocalTime(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.string().c_str(), &info) != 0) return std::nullopt;
  const std::time_t when = info.st_mtime;
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &when) != 0) return std::nullopt;
#else
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
#endif
  payload_writer::TimeStamp stamp;
  // The C library counts years from 1900 and months from 0: a tm_year of 124 and a tm_mon of 0
  // become 2024 and 1.
  stamp.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  stamp.month = static_cast<std::int8_t>(local.tm_mon + 1);
  stamp.day = static_cast<std::int8_t>(local.tm_mday);
  stamp.hour = static_cast<std::int8_t>(local.tm_hour);
  stamp.minute = static_cast<std::int8_t>(local.tm_min);
  // tm_sec may be 60 for a leap second; it is held to 59.
  stamp.second = static_cast<std::int8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return stamp;
}

namespace {

// 1 MiB, the size of Verify's buffer, so its memory use does not grow with the pieces.
constexpr std::size_t kVerifyPiece = std::size_t{1} << 20;

#ifdef _WIN32
int OpenNew(const std::filesystem::path& path) {
  // Binary mode keeps the C runtime from turning each newline byte into two on the way out.
  return _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long WriteSome(int descriptor, const std::uint8_t* data, std::size_t count) {
  // _write takes an unsigned int and returns an int, so one call is held to 1 GiB. Write loops
  // until the rest is out.
  return _write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
}
long long ReadSomeAt(int descriptor, std::uint8_t* data, std::size_t count, std::uint64_t offset) {
  if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return _read(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
}
int CloseDescriptor(int descriptor) { return _close(descriptor); }
#else
int OpenNew(const std::filesystem::path& path) {
  // O_CREAT with O_EXCL fails with EEXIST when anything stands under the name, even a symbolic
  // link, and Create relies on that. The file is opened for reading as well because ReadAt and
  // Verify use the same descriptor.
  return ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
}
int OpenToRead(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
long long WriteSome(int descriptor, const std::uint8_t* data, std::size_t count) {
  return ::write(descriptor, data, count);
}
long long ReadSomeAt(int descriptor, std::uint8_t* data, std::size_t count, std::uint64_t offset) {
  // pread leaves the file position alone, so here a Write after a ReadAt goes on where the last
  // Write ended.
  return ::pread(descriptor, data, count, static_cast<off_t>(offset));
}
int CloseDescriptor(int descriptor) { return ::close(descriptor); }
#endif

// Reads `into` whole from `offset`; the count read when the file ends first.
std::optional<std::size_t> ReadAtMost(int descriptor, std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const long long count = ReadSomeAt(descriptor, into.data() + done, into.size() - done, offset + done);
    // A call broken off by a signal has moved no bytes and is made again. Other failures give
    // nothing, which callers can tell from a short count: 100 bytes asked for with 60 left in the
    // file gives 60.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return done;
}

}  // namespace

NewFileBeside::~NewFileBeside() {
  // Closed before the removal, since Windows does not normally let an open file be removed.
  Close();
  // After a failed Create, temporary_ may name a file that belongs to someone else; made_ keeps
  // that one from being removed.
  if (made_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void NewFileBeside::Close() {
  if (descriptor_ >= 0) CloseDescriptor(descriptor_);
  descriptor_ = -1;
}

// The temporary name is the first of NAME.partial, NAME.partial2, ... that
// can be made new: whatever stands under a name is never opened.
bool NewFileBeside::Create(std::string& error) {
  constexpr int kNames = 100;
  for (int attempt = 1; attempt <= kNames; ++attempt) {
    // Set afresh on each attempt so that suffixes do not pile up: data.bin.partial is followed by
    // data.bin.partial2.
    temporary_ = path_;
    temporary_ += ".partial" + (attempt == 1 ? std::string() : std::to_string(attempt));
    descriptor_ = OpenNew(temporary_);
    if (descriptor_ >= 0) {
      made_ = true;
      return true;
    }
    // Only a name already taken is worth another try. A missing folder or a lack of rights would
    // fail in the same way for the other names.
    if (errno != EEXIST) break;
  }
  error = path_.string() + ": cannot be written: no new file can be made beside it (" + temporary_.string() +
          "): " + std::strerror(errno);
  return false;
}

bool NewFileBeside::Write(std::span<const std::uint8_t> piece, std::string& error) {
  std::size_t done = 0;
  while (done < piece.size()) {
    const long long count = WriteSome(descriptor_, piece.data() + done, piece.size() - done);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 is a failure too, or the loop could go on without end.
    if (count <= 0) {
      error = path_.string() + ": cannot be written: " + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  // Recorded only once the whole piece is out, so size_ is the sum of the recorded sizes. After a
  // failed Write the file may hold bytes with no entry here, and Verify would then find it too
  // long.
  pieces_.push_back({piece.size(), patch::Crc32(piece)});
  size_ += piece.size();
  return true;
}

bool NewFileBeside::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) {
  const auto count = ReadAtMost(descriptor_, offset, into);
  if (count && *count == into.size()) return true;
  error = temporary_.string() + ": what was written cannot be read back" +
          (count ? std::string(": the file is shorter") : ": " + std::string(std::strerror(errno)));
  return false;
}

bool NewFileBeside::Verify(std::string& error) {
  Bytes buffer(kVerifyPiece);
  std::uint64_t offset = 0;
  for (const Piece& piece : pieces_) {
    std::uint32_t crc = 0;
    // A piece longer than the buffer is read in parts, with the CRC carried from one to the next:
    // 2.5 MiB takes reads of 1, 1 and 0.5 MiB. The sum is compared only after the last part.
    for (std::uint64_t left = piece.size; left > 0;) {
      const auto part = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
      if (!ReadAt(offset, part, error)) return false;
      crc = patch::Crc32(part, crc);
      offset += part.size();
      left -= part.size();
    }
    if (crc != piece.crc) {
      error = temporary_.string() + ": the bytes read back before offset " + std::to_string(offset) +
              " are not those written";
      return false;
    }
  }
  std::uint8_t after = 0;
  // Asks for one byte past the last piece. Only a count of exactly 0 passes, so a failed read is
  // refused as well as a file that runs on.
  if (ReadAtMost(descriptor_, offset, std::span(&after, 1)) != std::optional<std::size_t>(0)) {
    error = temporary_.string() + ": the file runs on past the " + std::to_string(offset) + " bytes written";
    return false;
  }
  return true;
}

bool NewFileBeside::Commit(std::string& error) {
  // The result matters because a system may report a delayed write error only on closing. The
  // descriptor is then forgotten in either case, so the destructor does not close it again. Create
  // must have succeeded before this, and Verify is not called from here.
  const bool closed = CloseDescriptor(descriptor_) == 0;
  descriptor_ = -1;
  if (!closed) {
    error = path_.string() + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  std::error_code code;
  // Both names are in one folder, so this is a rename and not a copy, and it replaces a file
  // already at path_.
  std::filesystem::rename(temporary_, path_, code);
  if (code) {
    error = path_.string() + ": cannot be put in place: " + code.message();
    return false;
  }
  // The temporary name is no longer this object's, so the destructor must not remove what may
  // stand there later. After a failed rename the flag stays set and the file is cleaned up.
  made_ = false;
  return true;
}

ReadOnlyFile::~ReadOnlyFile() {
#ifndef _WIN32
  // The length comes from view_, which must therefore cover the whole mapping for as long as
  // mapped_ is set.
  if (mapped_ != nullptr) munmap(mapped_, view_.size());
#endif
}

bool ReadOnlyFile::Open(const std::filesystem::path& path, std::string& error) {
#ifndef _WIN32
  std::error_code code;
  if (!std::filesystem::is_directory(path, code)) {
    const int descriptor = OpenToRead(path);
    struct stat info {};
    // Only a regular file with bytes in it is mapped, as a mapping of length 0 is refused by the
    // system. The rest falls through to ReadWholeFile, which accepts an empty file and sets the
    // error text for one that cannot be read. Its size limit does not apply to a mapped file.
    if (descriptor >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      const bool mapped = Map(descriptor, static_cast<std::uint64_t>(info.st_size));
      // A mapping outlives the descriptor it was made from, so closing here does not disturb the
      // view.
      CloseDescriptor(descriptor);
      if (mapped) return true;
    } else if (descriptor >= 0) {
      CloseDescriptor(descriptor);
    }
  }
#endif
  auto bytes = ReadWholeFile(path, error);
  if (!bytes) return false;
  read_ = std::move(*bytes);
  view_ = read_;
  return true;
}

bool ReadOnlyFile::Map(int descriptor, std::uint64_t size) {
  // Refuses an object that already holds a mapping or bytes, since replacing them would leave
  // earlier views pointing at nothing. The last test matters where size_t is narrower than 64
  // bits.
  if (mapped_ != nullptr || !read_.empty() || size == 0 || size > SIZE_MAX) return false;
#ifndef _WIN32
  void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped != MAP_FAILED) {
    mapped_ = mapped;
    view_ = std::span(static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(size));
    return true;
  }
#endif
  Bytes bytes;
  ReserveLarge(bytes, static_cast<std::size_t>(size));
  bytes.resize(static_cast<std::size_t>(size));
  // Read into a local buffer first, so that a short or failed read leaves the object as it was.
  if (ReadAtMost(descriptor, 0, bytes) != std::optional<std::size_t>(bytes.size())) return false;
  read_ = std::move(bytes);
  view_ = read_;
  return true;
}

// The pages are those of a read-only mapping of the file: letting go of them
// drops nothing the file does not hold, and the next read maps them again.
// Bytes read into memory (no mapping) are kept.
void ReadOnlyFile::ReleasePages([[maybe_unused]] std::span<const std::uint8_t> passed) {
#ifndef _WIN32
  if (mapped_ == nullptr || passed.empty()) return;
  const auto base = reinterpret_cast<std::uintptr_t>(view_.data());
  const auto from = reinterpret_cast<std::uintptr_t>(passed.data());
  // Ignores a span that is not wholly inside the view. Subtracting instead of adding avoids
  // overflow: in a view of 100 bytes, a span of 20 at offset 90 fails because 20 is more than the
  // 10 left.
  if (from < base || from - base > view_.size() || passed.size() > view_.size() - (from - base)) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a start on a page boundary, so the start is rounded down: with 4096-byte pages,
  // offset 5000 becomes 4096. The page may also hold bytes before `passed`, which are simply read
  // again when needed.
  const std::uintptr_t start = from & ~(page - 1);  // the mapping starts on a page
  const std::uintptr_t end = from + passed.size();
  // The result is not tested, because a refusal only means that the pages stay in memory.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#endif
}

}  // namespace patch_maker

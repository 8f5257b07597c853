/*
 * Writes an output file under a temporary name, can check it against CRCs noted during writing,
 * and renames it to its final path. Create comes first, then a Write for each piece, then Verify,
 * and Commit last: they share one descriptor, which Commit closes. A step that fails returns false
 * with its reason in `error`, and the destructor removes a temporary file that was not put in
 * place.
 */
#include "tools/patch_maker/new_file_beside.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "patch_program/crc32.h"
#include "tools/patch_maker/descriptor_read.h"

namespace patch_maker {
namespace {

// Bounds the memory Verify needs, whatever the size of a piece.
constexpr std::size_t kVerifyPiece = std::size_t{1} << 20;

}  // namespace

NewFileBeside::~NewFileBeside() {
  Close();
  if (made_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void NewFileBeside::Close() {
  // The result is dropped here; Commit closes the descriptor itself because it needs to know.
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

// The temporary name is the first of NAME.partial, NAME.partial2, ... that
// can be made new: whatever stands under a name is never opened.
bool NewFileBeside::Create(std::string& error) {
  constexpr int kNames = 100;
  for (int attempt = 1; attempt <= kNames; ++attempt) {
    temporary_ = path_;
    temporary_ += ".partial" + (attempt == 1 ? std::string() : std::to_string(attempt));
    // O_EXCL makes the test for an existing name and the creation one step, and O_RDWR lets ReadAt
    // and Verify use the same descriptor.
    descriptor_ = ::open(temporary_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
      made_ = true;
      return true;
    }
    // Only a taken name is worth another try; a missing folder, say, would fail the same way for
    // each.
    if (errno != EEXIST) break;
  }
  error = path_.string() + ": cannot be written: no new file can be made beside it (" + temporary_.string() +
          "): " + std::strerror(errno);
  return false;
}

bool NewFileBeside::Write(std::span<const std::uint8_t> piece, std::string& error) {
  std::size_t done = 0;
  while (done < piece.size()) {
    const ssize_t count = ::write(descriptor_, piece.data() + done, piece.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      error = path_.string() + ": cannot be written: " + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  // Noted only once the whole piece is written, so Verify does not expect one that was cut short.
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
  std::vector<std::uint8_t> buffer(kVerifyPiece);
  std::uint64_t offset = 0;
  for (const Piece& piece : pieces_) {
    std::uint32_t crc = 0;
    for (std::uint64_t left = piece.size; left > 0;) {
      const auto part = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
      if (!ReadAt(offset, part, error)) return false;
      // The CRC is carried from part to part: a piece of 2.5 MiB is read as 1, 1 and 0.5 MiB and
      // compared once.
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
  // Only a read of exactly 0 bytes passes; a failed read is refused too.
  if (ReadAtMost(descriptor_, offset, std::span(&after, 1)) != std::optional<std::size_t>(0)) {
    error = temporary_.string() + ": the file runs on past the " + std::to_string(offset) + " bytes written";
    return false;
  }
  return true;
}

bool NewFileBeside::Commit(std::string& error) {
  // Some file systems report a failed write only at close, so its result decides whether the
  // rename may go on.
  const bool closed = ::close(descriptor_) == 0;
  descriptor_ = -1;
  if (!closed) {
    error = path_.string() + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  std::error_code code;
  // Both names are in one folder, and a POSIX rename replaces an older file at `path` in one step.
  std::filesystem::rename(temporary_, path_, code);
  if (code) {
    error = path_.string() + ": cannot be put in place: " + code.message();
    return false;
  }
  // Cleared only after the rename, so that a failed one still leaves the temporary file to the
  // destructor.
  made_ = false;
  return true;
}

}  // namespace patch_maker

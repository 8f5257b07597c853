#include "tools/patch_maker/inflated_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "patch_resource/patch_file_pieces.h"
#include "platform/workers.h"

namespace patch_maker {
namespace {

// A descriptor closed when this ends.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
#ifdef _WIN32
    if (value_ >= 0) _close(value_);
#else
    if (value_ >= 0) ::close(value_);
#endif
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }

 private:
  int value_;
};

bool IsFolderNotLink(const std::filesystem::path& folder) {
  std::error_code code;
  const auto status = std::filesystem::symlink_status(folder, code);
  return !code && std::filesystem::is_directory(status);
}

// A new file in `folder` that no name leads to once this returns, or -1 with
// errno set. Where the system makes files without names, none is ever given;
// elsewhere a new name is made (never an existing file opened) and removed
// at once, or on Windows when the file is closed.
int NewNamelessFile(const std::filesystem::path& folder) {
#ifdef _WIN32
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const auto path = folder / ("patch_maker-inflated-" + std::to_string(attempt) + ".tmp");
    const int descriptor = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                                  _S_IREAD | _S_IWRITE);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
#else
#ifdef O_TMPFILE
  const int nameless = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0) return nameless;
  // The folder's file system makes no files without names.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  std::string pattern = (folder / "patch_maker-inflated-XXXXXX").string();
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor >= 0 && ::unlink(pattern.c_str()) != 0) {
    const int cause = errno;
    ::close(descriptor);
    errno = cause;
    return -1;
  }
  return descriptor;
#endif
}

bool WriteAll(int descriptor, std::span<const std::uint8_t> piece) {
  while (!piece.empty()) {
#ifdef _WIN32
    const int count = _write(descriptor, piece.data(), static_cast<unsigned>(std::min<std::size_t>(piece.size(), 1u << 30)));
#else
    const ssize_t count = ::write(descriptor, piece.data(), piece.size());
#endif
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    piece = piece.subspan(static_cast<std::size_t>(count));
  }
  return true;
}

Inflation Fault(Inflation::Fault fault, std::string error) { return {fault, std::move(error), 0}; }

}  // namespace

Inflation InflateIntoTemporaryFile(std::span<const std::uint8_t> resource, const std::filesystem::path& folder,
                                   ReadOnlyFile& into,
                                   const std::function<void(std::span<const std::uint8_t>)>& release) {
  const std::string where = "the temporary file for the unpacked patch program file, in " + folder.string();
  if (!IsFolderNotLink(folder)) return Fault(Inflation::Fault::kTemporaryFile, where + ": not a folder, or a link");
  const Descriptor file(NewNamelessFile(folder));
  if (file.get() < 0) {
    return Fault(Inflation::Fault::kTemporaryFile, where + ": cannot be made: " + std::strerror(errno));
  }
  std::uint64_t written = 0;
  try {
    platform::InlineWorkers workers;
    patch_resource::PatchFilePieces pieces(resource, workers);
    for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      if (!WriteAll(file.get(), piece)) {
        return Fault(Inflation::Fault::kTemporaryFile, where + ": cannot be written after " +
                                                           std::to_string(written) + " bytes: " + std::strerror(errno));
      }
      written += piece.size();
      if (release) release(resource);
    }
  } catch (const std::bad_alloc&) {
    return Fault(Inflation::Fault::kTemporaryFile, where + ": no memory to unpack into it");
  } catch (const std::exception& damaged) {
    return Fault(Inflation::Fault::kDamaged, damaged.what());
  }
  if (written > 0 && !into.Map(file.get(), written)) {
    return Fault(Inflation::Fault::kTemporaryFile, where + ": cannot be mapped or read back");
  }
  return {Inflation::Fault::kNone, {}, written};
}

}  // namespace patch_maker

#include "tools/patch_maker/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/patch_maker/large_buffer.h"

namespace patch_maker {

std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
  std::error_code code;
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
  if (size < 0 || static_cast<std::uint64_t>(size) > 0xFFFFFFFFu) {
    error = path.string() + ": size cannot be read or is over 4 GiB";
    return std::nullopt;
  }
  Bytes bytes;
  ReserveLarge(bytes, static_cast<std::size_t>(size));
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (in.gcount() != size) {
    error = path.string() + ": cannot be read whole";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace patch_maker

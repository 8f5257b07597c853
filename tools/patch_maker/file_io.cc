#include "tools/patch_maker/file_io.h"

#include "tools/patch_maker/large_buffer.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include <sys/stat.h>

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
  stamp.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  stamp.month = static_cast<std::int8_t>(local.tm_mon + 1);
  stamp.day = static_cast<std::int8_t>(local.tm_mday);
  stamp.hour = static_cast<std::int8_t>(local.tm_hour);
  stamp.minute = static_cast<std::int8_t>(local.tm_min);
  stamp.second = static_cast<std::int8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return stamp;
}

bool WriteFileReplacing(const std::filesystem::path& path, const Bytes& bytes, std::string& error) {
  std::filesystem::path temporary = path;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (!out) {
      error = path.string() + ": cannot be written: " + std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) {
    error = path.string() + ": cannot be put in place: " + code.message();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace patch_maker

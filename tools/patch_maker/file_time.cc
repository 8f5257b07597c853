#include "tools/patch_maker/file_time.h"

#include <sys/stat.h>

#include <ctime>

namespace patch_maker {

std::optional<payload_writer::TimeStamp> LastWriteLocalTime(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.string().c_str(), &info) != 0) return std::nullopt;
  const std::time_t when = info.st_mtime;
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  payload_writer::TimeStamp stamp;
  stamp.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  stamp.month = static_cast<std::int8_t>(local.tm_mon + 1);
  stamp.day = static_cast<std::int8_t>(local.tm_mday);
  stamp.hour = static_cast<std::int8_t>(local.tm_hour);
  stamp.minute = static_cast<std::int8_t>(local.tm_min);
  stamp.second = static_cast<std::int8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return stamp;
}

}  // namespace patch_maker

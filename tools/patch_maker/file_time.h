// A file's last-write time as the time stamp a record carries.
#pragma once

#include <filesystem>
#include <optional>

#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

// The file's last-write time as a local wall-clock time, in the time zone of
// this process.
std::optional<payload_writer::TimeStamp> LastWriteLocalTime(const std::filesystem::path& path);

}  // namespace patch_maker

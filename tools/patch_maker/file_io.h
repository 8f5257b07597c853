#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

using Bytes = std::vector<std::uint8_t>;

// The whole file, or nothing with `error` saying why.
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path, std::string& error);

// The file's last-write time as a local wall-clock time, in the time zone of
// this process.
std::optional<payload_writer::TimeStamp> LastWriteLocalTime(const std::filesystem::path& path);

// Writes `bytes` under a temporary name beside `path` and renames it into
// place, so that `path` is either the old file or the whole new one. On
// failure nothing is left behind and `error` says why.
bool WriteFileReplacing(const std::filesystem::path& path, const Bytes& bytes, std::string& error);

}  // namespace patch_maker

// Reads a file whole into memory: the record list, the image, a record's old and new file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/patch_maker/bytes.h"

namespace patch_maker {

// The whole file, or nothing with `error` saying why.
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path, std::string& error);

}  // namespace patch_maker

#include "tools/same_file/same_file.h"

namespace same_file {

std::optional<std::filesystem::path> InputAt(const std::filesystem::path& output,
                                             const std::vector<std::filesystem::path>& inputs) {
  for (const std::filesystem::path& input : inputs) {
    // A file that cannot be looked at is no clash here; writing or reading it
    // fails on its own.
    std::error_code unused;
    if (std::filesystem::equivalent(output, input, unused)) return input;
  }
  return std::nullopt;
}

}  // namespace same_file

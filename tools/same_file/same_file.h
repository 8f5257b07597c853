// Whether a tool's output would be written over one of its inputs.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace same_file {

// The first of `inputs` that is the same file as `output`, compared by the
// files' identity (device and inode), not their names: so another spelling
// of an input's path, a hard link or a symbolic link to it counts as that
// input. Nothing when `output` does not exist yet or is none of them.
std::optional<std::filesystem::path> InputAt(const std::filesystem::path& output,
                                             const std::vector<std::filesystem::path>& inputs);

}  // namespace same_file

// Reads from an open file descriptor at an offset, through interrupted calls, until the file ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace patch_maker {

// Reads `into` whole from `offset`; the count read when the file ends first,
// nothing (errno set) when a read fails.
std::optional<std::size_t> ReadAtMost(int descriptor, std::uint64_t offset, std::span<std::uint8_t> into);

}  // namespace patch_maker

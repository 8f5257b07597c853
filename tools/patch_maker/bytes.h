// The byte buffer and the byte view that the patch maker's modules pass each other.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace patch_maker {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace patch_maker

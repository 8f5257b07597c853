#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace patch_maker {

// The suffix array of `text`: the start offsets of all its suffixes in
// lexicographic order (a shorter suffix before a longer one it begins). Built
// by induced sorting in linear time; about 4 bytes per byte of text in the
// result and as much again while building. Texts up to 2 GiB - 1 bytes.
std::vector<std::int32_t> BuildSuffixArray(std::span<const std::uint8_t> text);

}  // namespace patch_maker

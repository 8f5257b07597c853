// Finds a named resource in a Windows program or library (PE32 or PE32+)
// without loading it: the resource tree is walked type, name, language, and
// every offset on the way is checked against the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace patch_maker {

// The bytes of the resource whose type and name are both names (not
// numbers), compared without regard to ASCII case as FindResource does, in
// the first language it has. Nothing when the file is no PE file, has no
// such resource, or anything on the way lies outside the file.
std::optional<std::span<const std::uint8_t>> FindNamedResource(std::span<const std::uint8_t> file,
                                                               std::string_view type, std::string_view name);

}  // namespace patch_maker

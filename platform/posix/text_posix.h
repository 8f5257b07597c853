// Conversions between the programs' code page 932 texts and the UTF-8 of
// Linux file names and terminals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// nullopt when the bytes are not valid in the source encoding or a
// character has no form in the target encoding.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// For showing: the UTF-8 form, or the bytes as they stand when they are not
// code page 932.
std::string Cp932ForTerminal(std::string_view cp932);

}  // namespace platform

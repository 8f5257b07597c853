// Code page 932 (Shift-JIS) texts and UTF-8, both ways, for the tools and
// the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shift_jis {

// UTF-8 text in its code page 932 form, or nothing when the text is not
// valid UTF-8 or has a character that code page 932 lacks.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// Code page 932 bytes as UTF-8, for showing. A byte that does not decode is
// shown as \xNN, so nothing is lost and nothing fails.
std::string Cp932ToUtf8(std::string_view cp932);

}  // namespace shift_jis

// Test helper: turns readable UTF-8 into the code page 932 bytes that the
// programs hold, through the host's converter of the tools (independent of
// how the programs themselves store their texts).
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// Throws std::runtime_error when the text has no CP932 form.
std::string Sjis(std::string_view utf8);
// The reverse, for readable failure messages; a byte that does not decode
// shows as \\xNN.
std::string Utf8(std::string_view cp932);

}  // namespace testing_support

// How the Windows-style paths of the programs meet Linux paths.
//
// The programs' logic works on code page 932 byte strings with backslashes
// as folder separators, and builds every path from the module path or the
// Windows folder. On Linux the platform therefore:
//  - reports a Linux path (UTF-8) to the logic in its Windows form: converted
//    to code page 932, every "/" written as "\" (so /opt/app/patch becomes
//    \opt\app\patch);
//  - takes a path from the logic back to Linux the other way: converted to
//    UTF-8, where a 0x5C byte can only be a separator (a Shift-JIS trail
//    byte 0x5C, as in ソ, becomes part of its character), and every "\"
//    written as "/".
// Names are compared as Linux does, with regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// The Linux form of a path from the logic; nullopt when it is not code page
// 932 text.
std::optional<std::string> NativePath(TextView windows_path);

// The Windows form of a Linux path. A path with characters that code page
// 932 cannot hold keeps its bytes (only its separators change).
Text WindowsStylePath(std::string_view native_path);

}  // namespace platform

/*
 * Both directions swap separators on the UTF-8 side, after converting from code page 932 or before
 * converting to it, so no multibyte character is damaged.
 */
#include "platform/posix/paths_posix.h"

#include <algorithm>

#include "platform/posix/text_posix.h"

namespace platform {

std::optional<std::string> NativePath(TextView windows_path) {
  auto path = Cp932ToUtf8(windows_path);
  if (!path) return std::nullopt;
  std::replace(path->begin(), path->end(), '\\', '/');
  return path;
}

Text WindowsStylePath(std::string_view native_path) {
  std::string path(native_path);
  std::replace(path.begin(), path.end(), '/', '\\');
  return Utf8ToCp932(path).value_or(path);
}

}  // namespace platform

// Path delimiters in CP932 paths: a "\" (or ":") byte counts only when it is
// a character of its own, not the second byte of a two-byte character.
#pragma once

#include <cstddef>

#include "platform/cp932.h"
#include "platform/types.h"

namespace front_end {

// Whether the path's last byte is a "\" delimiter.
inline bool EndsWithDelimiter(platform::TextView path) {
  return platform::EndsInSingleByteChar(path) && path.back() == '\\';
}

// The path less one final delimiter, if it has one.
inline platform::Text ExcludeTrailingDelimiter(platform::TextView path) {
  return platform::Text(EndsWithDelimiter(path) ? path.substr(0, path.size() - 1) : path);
}

// The path with "\" appended unless its last byte already is a delimiter.
inline platform::Text IncludeTrailingDelimiter(platform::TextView path) {
  platform::Text result(path);
  if (!EndsWithDelimiter(path)) result += '\\';
  return result;
}

// The folder part of a path: everything up to and including its last "\" or
// ":" delimiter; empty when it has none.
inline platform::Text FolderPart(platform::TextView path) {
  std::size_t end = 0;  // one past the last delimiter seen
  for (std::size_t i = 0; i < path.size();) {
    if (platform::IsLeadByte(static_cast<unsigned char>(path[i]))) {
      i += 2;
      continue;
    }
    if (path[i] == '\\' || path[i] == ':') end = i + 1;
    ++i;
  }
  return platform::Text(path.substr(0, end));
}

}  // namespace front_end

// File names as Windows reads them: where a path's folder part ends, and the
// key two paths share when Windows takes them for one name. Every model of
// Windows files (the recording fake, the patch maker's in-memory files) and
// the logic that splits paths use these, so they cannot drift apart.
#pragma once

#include <cstddef>

#include "platform/cp932.h"
#include "platform/types.h"

namespace platform {

// The position of the last backslash in a Shift-JIS text, where a 0x5C that
// is the second byte of a double-byte character does not count; npos if none.
inline std::size_t FindLastBackslash(TextView text) {
  std::size_t last = TextView::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(text[i]))) {
      ++i;  // the trail byte goes with it, whatever its value
    } else if (text[i] == '\\') {
      last = i;
    }
  }
  return last;
}

// The capital of a two-byte small letter in code page 932 (full-width Latin,
// Greek and Cyrillic, which Windows compares without regard to case as it
// does ASCII), given by its trail byte; the trail byte itself otherwise.
inline unsigned char CapitalTrailByte(unsigned char lead, unsigned char trail) {
  if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) return static_cast<unsigned char>(trail - 0x21);  // ａ-ｚ
  if (lead == 0x83 && trail >= 0xBF && trail <= 0xD6) return static_cast<unsigned char>(trail - 0x20);  // α-ω
  // а-н and о-я stand on either side of 0x7F, which is no trail byte.
  if (lead == 0x84 && trail >= 0x70 && trail <= 0x7E) return static_cast<unsigned char>(trail - 0x30);
  if (lead == 0x84 && trail >= 0x80 && trail <= 0x91) return static_cast<unsigned char>(trail - 0x31);
  return trail;
}

// The key two paths share when Windows takes them for one name: letters in
// their capitals, and a final backslash dropped (C:\A\ names C:\A; C:\ keeps
// its own). A 0x5C that ends a two-byte character is no backslash and stays.
inline Text NameKey(TextView path) {
  Text key;
  key.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(byte) && i + 1 < path.size()) {
      key += path[i];
      key += static_cast<char>(CapitalTrailByte(byte, static_cast<unsigned char>(path[++i])));
      continue;
    }
    key += byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : path[i];
  }
  while (key.size() > 3 && key.back() == '\\' && EndsInSingleByteChar(key)) key.pop_back();
  return key;
}

}  // namespace platform

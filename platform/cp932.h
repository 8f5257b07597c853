// Character boundaries in the product's ANSI code page: in code page 932
// (Shift-JIS) a lead byte 0x81-0x9F or 0xE0-0xFC starts a two-byte
// character, and the byte after it (which may be 0x5C, "\") belongs to that
// character; a single-byte code page (such as 1252) has no lead bytes. The
// code page is the product profile's, fixed when the programs are compiled.
#pragma once

#include <cstddef>

#include "platform/types.h"

#ifndef UPDATER_ANSI_CODE_PAGE
#define UPDATER_ANSI_CODE_PAGE 932
#endif

namespace platform {

inline constexpr bool kCodePageHasLeadBytes = UPDATER_ANSI_CODE_PAGE == 932;

inline bool IsLeadByte(unsigned char byte) {
  if constexpr (!kCodePageHasLeadBytes) return false;
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether the byte at `index` is the second byte of a two-byte character,
// found by walking the characters from the start.
inline bool IsTrailByteAt(TextView text, std::size_t index) {
  std::size_t i = 0;
  while (i < index) i += IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  return i > index;
}

// Whether the last byte of `text` is a single-byte character (not the second
// byte of a two-byte one). False for an empty text.
inline bool EndsInSingleByteChar(TextView text) {
  return !text.empty() && !IsTrailByteAt(text, text.size() - 1);
}

}  // namespace platform

/*
 * Converts whole texts through iconv, opening and closing a converter for each call. The strict
 * conversions give nullopt on failure; Cp932ForTerminal falls back to the input bytes instead.
 */
#include "platform/posix/text_posix.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

std::optional<std::string> Convert(const char* from, const char* to, std::string_view text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  bool ok = true;
  // Each pass fills at most one chunk, and iconv moves in and in_left past what it consumed. E2BIG
  // only means that the chunk is full, so the next pass carries on from there.
  while (in_left > 0) {
    char chunk[256];
    char* next = chunk;
    std::size_t out_left = sizeof chunk;
    std::size_t result = iconv(converter, &in, &in_left, &next, &out_left);
    out.append(chunk, static_cast<std::size_t>(next - chunk));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;  // an invalid, unconvertible or cut-off character
      break;
    }
  }
  iconv_close(converter);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) { return Convert("CP932", "UTF-8", cp932); }

std::optional<std::string> Utf8ToCp932(std::string_view utf8) { return Convert("UTF-8", "CP932", utf8); }

std::string Cp932ForTerminal(std::string_view cp932) {
  return Cp932ToUtf8(cp932).value_or(std::string(cp932));
}

}  // namespace platform

/*
 * Converts text through iconv, with a Converter opened for each call and closed at its end. Both
 * directions share Convert, which stops at the first bad byte. Utf8ToCp932 then drops the partial
 * result, while Cp932ToUtf8 escapes that byte and goes on behind it.
 */
#include "tools/shift_jis/shift_jis.h"

#include <cerrno>
#include <cstdio>

#include <iconv.h>

namespace shift_jis {
namespace {

std::string Escaped(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  // A copy would close the same iconv handle twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can; returns false at the first byte that
  // does not convert, with `in` left at that byte.
  bool Convert(std::string_view& in, std::string& out) {
    char buffer[256];
    while (!in.empty()) {
      char* source = const_cast<char*>(in.data());
      std::size_t source_left = in.size();
      char* target = buffer;
      std::size_t target_left = sizeof buffer;
      const std::size_t result = iconv(handle_, &source, &source_left, &target, &target_left);
      out.append(buffer, static_cast<std::size_t>(target - buffer));
      in.remove_prefix(in.size() - source_left);
      // E2BIG only means that the 256-byte buffer is full, so the loop goes on with the remaining
      // input. A character cut off at the end returns false too.
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  Converter converter("CP932", "UTF-8");
  std::string result;
  if (!converter.valid() || !converter.Convert(utf8, result)) return std::nullopt;
  return result;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  Converter converter("UTF-8", "CP932");
  std::string result;
  if (!converter.valid()) {
    // Without a converter only ASCII passes; both bytes of a valid two-byte character may end up
    // escaped.
    for (unsigned char byte : cp932) result += byte < 0x80 ? std::string(1, static_cast<char>(byte)) : Escaped(byte);
    return result;
  }
  // Convert fails only with input left, so front is valid, and dropping a byte each time ends the
  // loop. Bytes 41 81 give A, then \x81.
  while (!converter.Convert(cp932, result)) {
    result += Escaped(static_cast<unsigned char>(cp932.front()));
    cp932.remove_prefix(1);
  }
  return result;
}

}  // namespace shift_jis

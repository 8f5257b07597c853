#include "tools/shift_jis/shift_jis.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace shift_jis {
namespace {

std::string Escaped(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

#ifdef _WIN32

std::optional<std::wstring> Widen(std::string_view text, unsigned code_page, DWORD flags) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& wide, unsigned code_page, BOOL* lossy) {
  if (wide.empty()) return {};
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used_default = code_page == CP_UTF8 ? nullptr : lossy;
  const int size =
      WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, used_default);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                      used_default);
  return text;
}

}  // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  const auto wide = Widen(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!wide) return std::nullopt;
  BOOL lossy = FALSE;
  std::string result = Narrow(*wide, 932, &lossy);
  if (lossy) return std::nullopt;
  return result;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  // Decode piece by piece so that one bad byte only costs itself.
  std::string result;
  std::size_t at = 0;
  while (at < cp932.size()) {
    const auto byte = static_cast<unsigned char>(cp932[at]);
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    const std::size_t length = lead && at + 1 < cp932.size() ? 2 : 1;
    const auto wide = Widen(cp932.substr(at, length), 932, MB_ERR_INVALID_CHARS);
    if (wide && !(length == 1 && byte >= 0x80 && (byte < 0xA1 || byte > 0xDF))) {
      BOOL unused = FALSE;
      result += Narrow(*wide, CP_UTF8, &unused);
      at += length;
    } else {
      result += Escaped(byte);
      ++at;
    }
  }
  return result;
}

#else

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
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
    for (unsigned char byte : cp932) result += byte < 0x80 ? std::string(1, static_cast<char>(byte)) : Escaped(byte);
    return result;
  }
  while (!converter.Convert(cp932, result)) {
    result += Escaped(static_cast<unsigned char>(cp932.front()));
    cp932.remove_prefix(1);
  }
  return result;
}

#endif

}  // namespace shift_jis

// The test helper's conversions in a Windows build, through the system's
// converter: Windows programs have no iconv.
#include <windows.h>

#include <stdexcept>

#include "tests/support/sjis.h"

namespace testing_support {
namespace {

// Calls the converter twice, for the length and then for the text; MB_ERR_INVALID_CHARS makes
// malformed input fail instead of being replaced.
std::wstring Widen(std::string_view text, UINT code_page) {
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  // Empty input also yields 0, so only a non-empty text counts as failed.
  if (size <= 0 && !text.empty()) throw std::runtime_error("text does not decode");
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& wide, UINT code_page) {
  BOOL lossy = FALSE;
  const bool utf8 = code_page == CP_UTF8;
  // Without this flag a character missing from CP932 could become a lookalike and leave lossy
  // unset.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // CP_UTF8 requires a null pointer for the used-default flag, or the call fails; lossy then stays
  // FALSE.
  const int size = WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, utf8 ? nullptr : &lossy);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                      utf8 ? nullptr : &lossy);
  if (lossy) throw std::runtime_error("text has no form in CP932");
  return text;
}

}  // namespace

// Goes through UTF-16, which the system's converters have on one side.
std::string Sjis(std::string_view utf8) { return Narrow(Widen(utf8, CP_UTF8), 932); }

std::string Utf8(std::string_view cp932) { return Narrow(Widen(cp932, 932), CP_UTF8); }

}  // namespace testing_support

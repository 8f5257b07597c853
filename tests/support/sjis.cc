/*
 * Wraps the tools' converter for tests, turning text without a CP932 form into an exception
 * instead of an empty result.
 */
#include "tests/support/sjis.h"

#include <stdexcept>

#include "tools/shift_jis/shift_jis.h"

namespace testing_support {

std::string Sjis(std::string_view utf8) {
  auto cp932 = shift_jis::Utf8ToCp932(utf8);
  if (!cp932) throw std::runtime_error("text has no form in CP932");
  return *cp932;
}

std::string Utf8(std::string_view cp932) { return shift_jis::Cp932ToUtf8(cp932); }

}  // namespace testing_support

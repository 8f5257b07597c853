// Messages made from the texts of ConstValue: each "%s" of a format takes
// the next value, in order. Values are put in as they are, so a "%s" inside
// a value (a folder may be named so) stays untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/types.h"

namespace front_end {

inline platform::Text FillIn(platform::TextView format, std::initializer_list<platform::TextView> values) {
  platform::Text text;
  auto value = values.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    if (format.substr(i, 2) == "%s" && value != values.end()) {
      text += *value++;
      i += 2;
    } else {
      text += format[i++];
    }
  }
  return text;
}

// An error code as the messages show it: an unsigned decimal number.
inline platform::Text Code(std::uint32_t code) { return std::to_string(code); }

}  // namespace front_end

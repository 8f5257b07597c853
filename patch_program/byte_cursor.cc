/*
 * Reads 0-terminated text as a view into the cursor's bytes, without copying.
 */
#include "patch_program/byte_cursor.h"

namespace patch {

bool ByteCursor::ReadCString(std::string_view& text) {
  for (std::size_t end = position_; end < bytes_.size(); ++end) {
    if (bytes_[end] == 0) {
      text = std::string_view(reinterpret_cast<const char*>(bytes_.data()) + position_, end - position_);
      position_ = end + 1;
      return true;
    }
  }
  // Reached also when the position starts past the end; `text` stays untouched.
  return false;
}

}  // namespace patch

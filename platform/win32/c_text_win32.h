// Zero-terminated copies of texts for the "A" calls, kept on the stack.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/types.h"

namespace platform {

// Room for any path the "A" file calls accept (they stop at MAX_PATH, 260)
// and for any text a window or message box shows in full.
inline constexpr std::size_t kCTextCapacity = 1024;

class CText {
 public:
  // A path that does not fit becomes empty, which names no file, so the call
  // fails rather than reaching a file of a shorter name.
  static CText Path(TextView path) { return CText(path.size() < kCTextCapacity ? path : TextView()); }
  // A path with `suffix` appended, by the same rule.
  static CText Path(TextView path, TextView suffix) {
    CText text = Path(path.size() + suffix.size() < kCTextCapacity ? path : TextView());
    if (!path.empty() && path.size() + suffix.size() < kCTextCapacity) {
      std::memcpy(text.buffer_ + path.size(), suffix.data(), suffix.size());
      text.buffer_[path.size() + suffix.size()] = '\0';
    }
    return text;
  }
  // A text for showing is cut to what fits.
  static CText Shown(TextView text) { return CText(text.substr(0, kCTextCapacity - 1)); }

  const char* get() const { return buffer_; }

 private:
  explicit CText(TextView text) {
    if (!text.empty()) std::memcpy(buffer_, text.data(), text.size());
    buffer_[text.size()] = '\0';
  }
  char buffer_[kCTextCapacity];
};

}  // namespace platform

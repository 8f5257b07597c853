// A text in a fixed buffer, as the program keeps its paths: at most
// Capacity - 1 bytes followed by a 0. Appending never writes past the buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace patch {

template <std::size_t Capacity>
class FixedText {
 public:
  static constexpr std::size_t kMaxLength = Capacity - 1;

  // Appends as much of `text` as fits; false when some of it did not fit.
  bool Append(std::string_view text) {
    std::size_t room = kMaxLength - length_;
    std::size_t count = text.size() < room ? text.size() : room;
    if (count != 0) std::memcpy(bytes_ + length_, text.data(), count);
    length_ += count;
    bytes_[length_] = 0;
    return count == text.size();
  }
  bool Assign(std::string_view text) {
    Clear();
    return Append(text);
  }
  void Clear() {
    length_ = 0;
    bytes_[0] = 0;
  }

  std::string_view view() const { return {bytes_, length_}; }
  const char* c_str() const { return bytes_; }
  std::size_t size() const { return length_; }

 private:
  char bytes_[Capacity] = {};
  std::size_t length_ = 0;
};

// Every path of the patch program: 512 bytes, at most 511 of text.
using PathText = FixedText<512>;
// The Windows folder: 256 bytes.
using FolderText = FixedText<256>;

}  // namespace patch

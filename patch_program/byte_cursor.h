// Reading bytes with every read bounds-checked: a byte view, the check that
// a range lies inside it, little-endian integers and a reading position. The
// payload readers and the readers of Windows executables share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace patch {

using ByteView = std::span<const std::uint8_t>;

// Whether `count` bytes from `offset` lie inside `size` bytes; cannot overflow.
constexpr bool FitsInside(std::size_t size, std::size_t offset, std::size_t count) {
  return offset <= size && size - offset >= count;
}

constexpr std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A reading position over a byte view. Every read checks what remains first,
// decodes little-endian explicitly, and leaves the position alone on failure.
class ByteCursor {
 public:
  explicit ByteCursor(ByteView bytes, std::size_t position = 0) : bytes_(bytes), position_(position) {}

  bool ReadU16(std::uint16_t& value) {
    if (!FitsInside(bytes_.size(), position_, 2)) return false;
    value = static_cast<std::uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
    position_ += 2;
    return true;
  }
  bool ReadU32(std::uint32_t& value) {
    if (!FitsInside(bytes_.size(), position_, 4)) return false;
    value = LittleEndian32(bytes_.data() + position_);
    position_ += 4;
    return true;
  }
  bool Take(std::size_t count, ByteView& taken) {
    if (!FitsInside(bytes_.size(), position_, count)) return false;
    taken = bytes_.subspan(position_, count);
    position_ += count;
    return true;
  }
  // A text up to its 0 byte; the 0 is passed over but not part of the text.
  bool ReadCString(std::string_view& text);

  std::size_t position() const { return position_; }
  // Bytes from the position to the end; 0 when the position is past it.
  std::size_t remaining() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }

 private:
  ByteView bytes_;
  std::size_t position_;
};

}  // namespace patch

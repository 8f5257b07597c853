// Reading the patch payload out of the program image: the first-record
// search, record headers, target path composition and the command stream.
// Everything here works on bytes and texts only; nothing reaches the platform.
// Every read is bounds-checked, so no byte outside the image is ever read,
// whatever the payload says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "patch_program/fixed_text.h"
#include "platform/types.h"

namespace patch {

using ByteView = std::span<const std::uint8_t>;

// The first record is looked for from this offset on.
inline constexpr std::size_t kFirstRecordSearchStart = 20000;
// Records of a newer format version are refused.
inline constexpr unsigned kNewestFormatVersion = 104;
// A stream whose first word is this is a time-stamp-only marker of 6 bytes.
inline constexpr std::uint16_t kTimeStampOnlyWord = 0x8000;
inline constexpr std::size_t kTimeStampOnlyLength = 6;

// Whether `count` bytes from `offset` lie inside `size` bytes; cannot overflow.
constexpr bool FitsInside(std::size_t size, std::size_t offset, std::size_t count) {
  return offset <= size && size - offset >= count;
}

// A reading position over a byte view. Every read checks what remains first,
// decodes little-endian explicitly, and leaves the position alone on failure.
class ByteCursor {
 public:
  explicit ByteCursor(ByteView bytes, std::size_t position = 0) : bytes_(bytes), position_(position) {}

  bool ReadU8(std::uint8_t& value);
  bool ReadU16(std::uint16_t& value);
  bool ReadU32(std::uint32_t& value);
  bool Take(std::size_t count, ByteView& taken);
  // A text up to its 0 byte; the 0 is passed over but not part of the text.
  bool ReadCString(std::string_view& text);

  std::size_t position() const { return position_; }

 private:
  ByteView bytes_;
  std::size_t position_;
};

// Whether the record magic stands at `position`.
bool MagicAt(ByteView image, std::size_t position);
// The first position from kFirstRecordSearchStart on where the magic stands.
std::optional<std::size_t> FindFirstRecordPosition(ByteView image);

struct RecordHeader {
  unsigned format_version = 0;
  std::uint8_t flags = 0;
  std::uint32_t source_crc = 0;
  std::uint32_t result_crc = 0;
  std::uint32_t old_length = 0;
  std::uint32_t new_length = 0;
  platform::SystemTime time;  // local; day of week and milliseconds 0
  std::string_view target_name;
  std::string_view description;
  std::string_view destination_folder;  // empty below format version 101
  std::size_t stream_start = 0;

  // The show-document bit overrides all others, the delete bit the new-file bit.
  bool ShowDocument() const { return (flags & 0x80) != 0; }
  bool Delete() const { return !ShowDocument() && (flags & 0x40) != 0; }
  bool NewFile() const { return !ShowDocument() && !Delete() && (flags & 0x20) != 0; }
  bool Optional() const { return (flags & 0x01) != 0; }
  bool NoBackup() const { return (flags & 0x02) != 0; }
};

enum class HeaderStatus { kRead, kRefusedVersion, kOutsideImage };

// Decodes the record whose magic stands at `position`. The strings are views
// into `image`. The version is checked before anything after it is read.
HeaderStatus ReadRecordHeader(ByteView image, std::size_t position, RecordHeader& header);

// The position of the last backslash in a Shift-JIS text, where a 0x5C that
// is the second byte of a double-byte character does not count; npos if none.
std::size_t FindLastBackslash(std::string_view text);
bool IsShiftJisLeadByte(std::uint8_t byte);

// The record's target path: the program's folder (from its module path) or
// the Windows folder, the destination folder, and the target name. False when
// it does not fit in the path buffer (which then holds as much as fits).
bool ComposeTargetPath(std::string_view module_path, std::string_view windows_folder, const RecordHeader& header,
                       PathText& target_path);

struct Command {
  bool copy = false;
  std::uint32_t length = 0;
  std::uint32_t copy_offset = 0;  // copy commands: where in the old file
  ByteView literal;               // literal commands: the bytes, inside the image
};

// Reads the command at `position`; `next` is the position after it. False
// when the command or a literal's bytes run past the image's end.
bool ReadCommand(ByteView image, std::size_t position, Command& command, std::size_t& next);

// Where the record ends, walking its stream as the application does: the new
// length decides where a stream stops. False when a command runs past the
// image or the stream runs out before the new length is reached.
bool FindRecordEnd(ByteView image, const RecordHeader& header, std::size_t& end);

enum class WalkStatus { kNextRecord, kEndOfPayload, kDamaged };

// What stands at the end of a record: the end of the payload (at most one
// byte left), the next record's magic, or something else.
WalkStatus AfterRecord(ByteView image, std::size_t end);

}  // namespace patch

// Reading the patch payload by its format (payload_format.h): the first-record
// search, record headers, and the record's command stream, one command at a
// time. Everything here works on bytes only; nothing reaches the platform.
// Every read is bounds-checked, so no byte outside the image is ever read,
// whatever the payload says. The patch program applies records through these
// readers, and the patch maker and the fuzzer walk payloads through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "patch_program/byte_cursor.h"
#include "patch_program/payload_format.h"
#include "platform/types.h"

namespace patch {

// Whether the record magic stands at `position`.
bool MagicAt(ByteView image, std::size_t position);
// The first position from format::kFirstRecordSearchStart on where the magic stands.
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

  static constexpr std::uint8_t kKindBits =
      format::kShowDocumentFlag | format::kDeleteFlag | format::kNewFileFlag;

  // The kind the flags byte gives (format::KindOfFlags), bit by bit.
  constexpr bool ShowDocument() const { return (flags & format::kShowDocumentFlag) != 0; }
  constexpr bool Delete() const { return (flags & (format::kShowDocumentFlag | format::kDeleteFlag)) == format::kDeleteFlag; }
  constexpr bool NewFile() const { return (flags & kKindBits) == format::kNewFileFlag; }
  constexpr bool Optional() const { return (flags & format::kOptionalFlag) != 0; }
  constexpr bool NoBackup() const { return (flags & format::kNoBackupFlag) != 0; }
};

// The bit tests above give the kinds of format::KindOfFlags for every flags byte.
constexpr bool HeaderKindsFollowTheFormat() {
  for (unsigned flags = 0; flags < 256; ++flags) {
    RecordHeader header;
    header.flags = static_cast<std::uint8_t>(flags);
    format::RecordKind kind = format::KindOfFlags(header.flags);
    if (header.ShowDocument() != (kind == format::RecordKind::kShowDocument) ||
        header.Delete() != (kind == format::RecordKind::kDelete) ||
        header.NewFile() != (kind == format::RecordKind::kNewFile)) {
      return false;
    }
  }
  return true;
}
static_assert(HeaderKindsFollowTheFormat());

enum class HeaderStatus { kRead, kRefusedVersion, kOutsideImage };

// The bytes of a record header that are there before any check: the
// version's two bytes, and the reserved byte when the fixed header lies
// inside the image; for a listing of every record, read or refused. False
// when not even the version's bytes are inside.
struct HeaderOpening {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::optional<std::uint8_t> reserved;
  unsigned version() const { return format::FormatVersion(major, minor); }
};
inline bool ReadHeaderOpening(ByteView image, std::size_t position, HeaderOpening& opening) {
  if (!FitsInside(image.size(), position, format::kVersionMinor.offset + 1)) return false;
  opening.major = image[position + format::kVersionMajor.offset];
  opening.minor = image[position + format::kVersionMinor.offset];
  opening.reserved.reset();
  if (FitsInside(image.size(), position, format::kReserved.offset + 1)) opening.reserved = image[position + format::kReserved.offset];
  return true;
}

// Decodes the record whose magic stands at `position`. The strings are views
// into `image`. The version is checked before anything after it is read.
HeaderStatus ReadRecordHeader(ByteView image, std::size_t position, RecordHeader& header);

// How a stream begins: with the time-stamp-only marker, with commands, or not
// inside the image at all. Every record with a stream (all but delete and
// show-document records) is told apart by this first word alone.
enum class StreamOpening { kOutsideImage, kTimeStampOnly, kCommands };
inline StreamOpening OpeningOf(ByteView image, std::size_t stream_start) {
  ByteCursor cursor(image, stream_start);
  std::uint16_t word = 0;
  if (!cursor.ReadU16(word)) return StreamOpening::kOutsideImage;
  return word == format::kTimeStampOnlyWord ? StreamOpening::kTimeStampOnly : StreamOpening::kCommands;
}

struct Command {
  bool copy = false;
  std::uint32_t length = 0;
  std::uint32_t copy_offset = 0;  // copy commands: where in the old file
  ByteView literal;               // literal commands: the bytes, inside the image
};

enum class CommandStatus {
  kRead,
  kOutsideImage,  // the command, a copy's offset or a literal's bytes run past the image's end
  kRanOut,        // the stream reached the end of the payload before its new length
};

// Reads a record's command stream one command at a time, as the patch program
// applies it. The stream ends with the command that brings the running total
// to the new length or past it, so it holds at least one command; the next
// record (or the end of the payload) follows that command at once. A failed
// read leaves the reader where it was.
class CommandReader {
 public:
  CommandReader(ByteView image, std::size_t stream_start, std::uint32_t new_length)
      : cursor_(image, stream_start), new_length_(new_length) {}

  // The next command; called until Done. On failure `command` holds nothing
  // of use. Inline: it runs once per command.
  CommandStatus Next(Command& command) {
    // After a command the stream must go on before the payload's last byte.
    if (started_ && cursor_.remaining() <= 1) return CommandStatus::kRanOut;
    ByteCursor cursor = cursor_;
    std::uint16_t word = 0;
    if (!cursor.ReadU16(word)) return CommandStatus::kOutsideImage;
    command.copy = (word & format::kCopyBit) != 0;
    command.length = word & format::kLengthBits;
    bool inside = command.copy ? cursor.ReadU32(command.copy_offset) : cursor.Take(command.length, command.literal);
    if (!inside) return CommandStatus::kOutsideImage;
    cursor_ = cursor;
    total_ += command.length;
    started_ = true;
    return CommandStatus::kRead;
  }
  bool Done() const { return started_ && total_ >= new_length_; }
  // The bytes of the view from the next command on.
  std::size_t remaining() const { return cursor_.remaining(); }
  // Goes on reading at `position` of `image`, a view of the same stream
  // that begins elsewhere.
  void Continue(ByteView image, std::size_t position) { cursor_ = ByteCursor(image, position); }

  // After the last command read.
  std::size_t position() const { return cursor_.position(); }
  // The bytes the commands read so far append.
  std::uint64_t total() const { return total_; }

 private:
  ByteCursor cursor_;
  std::uint32_t new_length_;
  std::uint64_t total_ = 0;
  bool started_ = false;
};

// The bytes a command appends: a literal's own bytes, or the copied range of
// the old file. False when a copy has no old file to read from (`old_file`
// null, as in a new-file record) or reaches outside it.
inline bool CommandBytes(const Command& command, const ByteView* old_file, ByteView& bytes) {
  if (!command.copy) {
    bytes = command.literal;
    return true;
  }
  if (old_file == nullptr || !FitsInside(old_file->size(), command.copy_offset, command.length)) return false;
  bytes = old_file->subspan(command.copy_offset, command.length);
  return true;
}

enum class WalkStatus { kNextRecord, kEndOfPayload, kDamaged };

// What stands at the end of a record: the end of the payload (at most one
// byte left), the next record's magic, or something else.
inline WalkStatus AfterRecord(ByteView image, std::size_t end) {
  if (!FitsInside(image.size(), end, 2)) return WalkStatus::kEndOfPayload;
  return MagicAt(image, end) ? WalkStatus::kNextRecord : WalkStatus::kDamaged;
}

}  // namespace patch

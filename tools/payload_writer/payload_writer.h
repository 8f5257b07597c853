// Builds patch payloads: record headers with every field, command streams of
// copy and literal commands, and whole patch program files (the program image,
// zero padding up to the first record's earliest offset, then the records).
// Used by tests, fixtures and the patch maker.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patch_program/payload_format.h"

namespace payload_writer {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The format's figures (patch_program/payload_format.h), under the names the
// writer's users know them by.
// The patch program looks for the first record from this offset on.
inline constexpr std::uint32_t kFirstRecordOffset = patch::format::kFirstRecordSearchStart;
// A command carries at most this many bytes; longer runs take several.
inline constexpr std::uint32_t kLongestCommand = patch::format::kLongestCommand;

// A local wall-clock time as the record stores it.
struct TimeStamp {
  std::uint16_t year = 2007;
  std::int8_t month = 1;
  std::int8_t day = 1;
  std::int8_t hour = 0;
  std::int8_t minute = 0;
  std::int8_t second = 0;
};

// A command stream, built command by command.
class CommandStream {
 public:
  // Literal commands carrying `data`, split into pieces of at most
  // kLongestCommand bytes. Empty data gives one literal command of length 0.
  CommandStream& Literal(ByteView data);
  // Copy commands of `length` bytes of the old file from `offset`, split the
  // same way. Length 0 gives one copy command of length 0 (word 0x8000).
  CommandStream& Copy(std::uint32_t offset, std::uint32_t length);
  // The time-stamp-only marker: the word 0x8000 and four bytes.
  CommandStream& TimeStampOnly();
  // Bytes as they stand, for streams that break the rules on purpose.
  CommandStream& Raw(ByteView bytes);

  const Bytes& bytes() const { return bytes_; }
  // The bytes the commands append, added up.
  std::uint64_t total() const { return total_; }

 private:
  Bytes bytes_;
  std::uint64_t total_ = 0;
};

// Commands that rebuild `to` from `from`: copies of the runs that stand at the
// same offset in both files, literals for everything else. Simple rather than
// small; it makes streams with both kinds of command.
CommandStream StreamBetween(ByteView from, ByteView to);

struct Record {
  std::uint8_t major = 1;
  std::uint8_t minor = 4;
  std::uint8_t flags = 0;
  std::uint32_t source_crc = 0;
  std::uint32_t result_crc = 0;
  std::uint32_t old_length = 0;
  std::uint32_t new_length = 0;
  TimeStamp time;
  std::string target_name;         // code page 932 bytes
  std::string description;         // code page 932 bytes
  std::string destination_folder;  // written only from format version 101 on
  Bytes stream;                    // the command stream, or empty

  unsigned FormatVersion() const { return patch::format::FormatVersion(major, minor); }
};

// The record's bytes: header, strings, stream.
Bytes EncodeRecord(const Record& record);

// Ready-made records. Lengths and CRCs come from the files given.
Record PatchRecord(std::string target_name, ByteView old_file, ByteView new_file, std::uint8_t flags = 0);
Record NewFileRecord(std::string target_name, ByteView new_file);
Record DeleteRecord(std::string target_name);
Record TimeStampOnlyRecord(std::string target_name, ByteView current_file, TimeStamp time);
Record ShowDocumentRecord(std::string target_name, std::string destination_folder = {});

// The zero-seeded CRC-32 of a whole file.
std::uint32_t FileCrc(ByteView bytes);

// Whether the magic bytes stand anywhere at or after `from`.
bool HoldsMagicFrom(ByteView bytes, std::size_t from);

enum class AssembleStatus { kAssembled, kImageHoldsMagic };

enum class Layout {
  kPlain,
  // Zero bytes between the image and the payload make the file's length a
  // multiple of 8, so that a signer appends its certificate table right
  // behind the payload, with no padding of its own for the walk to meet.
  kSignable,
};

// The patch program file: `image`, zeros up to kFirstRecordOffset when the
// image is shorter, then `payload`. Refused when the magic would be found
// anywhere from kFirstRecordOffset on before the payload's first record.
AssembleStatus Assemble(ByteView image, ByteView payload, Bytes& file, Layout layout = Layout::kPlain);

// The part of that file before the payload, for a payload of `payload_size`
// bytes whose first bytes are `opening` (the magic, for any payload of
// records), so that the payload can be written behind it as it is made.
AssembleStatus AssembleHead(ByteView image, std::uint64_t payload_size, ByteView opening, Bytes& head,
                            Layout layout = Layout::kPlain);

}  // namespace payload_writer

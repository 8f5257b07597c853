#include "patch_program/payload.h"

namespace patch {
namespace {

// A field of the fixed header, which the caller has found inside the image.
template <format::Field kField>
std::uint32_t FieldValue(const std::uint8_t* record) {
  const std::uint8_t* p = record + kField.offset;
  static_assert(kField.size == 4 || kField.size == 2);
  if constexpr (kField.size == 4) return LittleEndian32(p);
  return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

// The one-byte time fields are signed: a value of 128 or more becomes a
// negative number, which no calendar accepts.
template <format::Field kField>
std::uint16_t SignedField(const std::uint8_t* record) {
  static_assert(kField.size == 1);
  return static_cast<std::uint16_t>(static_cast<std::int8_t>(record[kField.offset]));
}

}  // namespace

bool MagicAt(ByteView image, std::size_t position) {
  if (!FitsInside(image.size(), position, format::kMagic.size)) return false;
  const std::uint8_t* p = image.data() + position;
  // One byte at a time, and the last against the one before it: the program
  // must not carry the four magic bytes itself (not even as one 32-bit
  // immediate), or it would find its own code when it searches its file.
  return p[0] == format::kMagicBytes[0] && p[1] == format::kMagicBytes[1] && p[2] == format::kMagicBytes[2] &&
         p[3] == p[2];
}

std::optional<std::size_t> FindFirstRecordPosition(ByteView image) {
  for (std::size_t position = format::kFirstRecordSearchStart; FitsInside(image.size(), position, format::kMagic.size); ++position) {
    if (MagicAt(image, position)) return position;
  }
  return std::nullopt;
}

HeaderStatus ReadRecordHeader(ByteView image, std::size_t position, RecordHeader& header) {
  // The version is checked first: a newer record may lay out the rest differently.
  if (!FitsInside(image.size(), position, format::kVersionMinor.offset + 1)) return HeaderStatus::kOutsideImage;
  const std::uint8_t* p = image.data() + position;
  RecordHeader read;
  read.format_version = format::FormatVersion(p[format::kVersionMajor.offset], p[format::kVersionMinor.offset]);
  if (!format::VersionAccepted(read.format_version)) return HeaderStatus::kRefusedVersion;

  if (!FitsInside(image.size(), position, format::kFixedHeaderSize)) return HeaderStatus::kOutsideImage;
  read.flags = p[format::kFlags.offset];
  read.source_crc = FieldValue<format::kSourceCrc>(p);
  read.result_crc = FieldValue<format::kResultCrc>(p);
  read.old_length = FieldValue<format::kOldLength>(p);
  read.new_length = FieldValue<format::kNewLength>(p);
  read.time = {static_cast<std::uint16_t>(FieldValue<format::kYear>(p)),
               SignedField<format::kMonth>(p),
               0,
               SignedField<format::kDay>(p),
               SignedField<format::kHour>(p),
               SignedField<format::kMinute>(p),
               SignedField<format::kSecond>(p),
               0};

  ByteCursor cursor(image, position + format::kFixedHeaderSize);
  if (!cursor.ReadCString(read.target_name) || !cursor.ReadCString(read.description)) {
    return HeaderStatus::kOutsideImage;
  }
  if (format::HasDestinationFolder(read.format_version) && !cursor.ReadCString(read.destination_folder)) {
    return HeaderStatus::kOutsideImage;
  }
  read.stream_start = cursor.position();
  header = read;
  return HeaderStatus::kRead;
}

}  // namespace patch

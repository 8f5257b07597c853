// The patch payload's format in one place: where the record header's fields
// stand, the magic, the version rule, the flag bits and the command encoding.
// The patch program reads by it (payload.h); the payload writer and the patch
// maker write and check by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace patch::format {

// The first record is looked for from this offset of the patch program file on.
inline constexpr std::size_t kFirstRecordSearchStart = 20000;

// A field of the record header: where it stands from the record's first byte,
// and how many bytes it takes. Integers are little-endian.
struct Field {
  std::size_t offset;
  std::size_t size;
};

inline constexpr Field kMagic{0, 4};
inline constexpr Field kVersionMajor{4, 1};
inline constexpr Field kVersionMinor{5, 1};
inline constexpr Field kFlags{6, 1};
inline constexpr Field kReserved{7, 1};
inline constexpr Field kSourceCrc{8, 4};
inline constexpr Field kResultCrc{12, 4};
inline constexpr Field kOldLength{16, 4};
inline constexpr Field kNewLength{20, 4};
inline constexpr Field kYear{24, 2};
inline constexpr Field kMonth{26, 1};
inline constexpr Field kDay{27, 1};
inline constexpr Field kHour{28, 1};
inline constexpr Field kMinute{29, 1};
inline constexpr Field kSecond{30, 1};
// The fixed fields end here; the target name, the description and (from
// format version 101 on) the destination folder follow, each ended by a 0.
inline constexpr std::size_t kFixedHeaderSize = 31;

inline constexpr Field kHeaderFields[] = {kMagic,     kVersionMajor, kVersionMinor, kFlags, kReserved, kSourceCrc,
                                          kResultCrc, kOldLength,    kNewLength,    kYear,  kMonth,    kDay,
                                          kHour,      kMinute,       kSecond};

// Each field begins where the one before ends, and the last ends the fixed part.
constexpr bool FieldsFollowEachOther() {
  std::size_t end = 0;
  for (Field field : kHeaderFields) {
    if (field.offset != end) return false;
    end += field.size;
  }
  return end == kFixedHeaderSize;
}
static_assert(FieldsFollowEachOther());
static_assert(kFixedHeaderSize == 31);
static_assert(kSourceCrc.size == 4 && kResultCrc.size == 4 && kOldLength.size == 4 && kNewLength.size == 4);
static_assert(kYear.size == 2);

// The ASCII bytes "Diff". The patch program never holds them as one value: it
// compares them one at a time (MagicAt), the last against the one before, or
// it would find its own code when it searches its file.
inline constexpr std::uint8_t kMagicBytes[4] = {0x44, 0x69, 0x66, 0x66};
static_assert(sizeof kMagicBytes == kMagic.size);
static_assert(kMagicBytes[3] == kMagicBytes[2]);

// The format version is major * 100 + minor, of the two unsigned bytes.
// Records of a newer version are refused.
inline constexpr unsigned kNewestVersion = 104;
// From this version on, a record carries a destination folder string.
inline constexpr unsigned kFirstVersionWithFolder = 101;

constexpr unsigned FormatVersion(std::uint8_t major, std::uint8_t minor) { return major * 100u + minor; }
constexpr bool HasDestinationFolder(unsigned version) { return version >= kFirstVersionWithFolder; }
constexpr bool VersionAccepted(unsigned version) { return version <= kNewestVersion; }

// Bits of the flags byte. Show-document overrides all others; delete
// overrides new-file.
inline constexpr std::uint8_t kOptionalFlag = 0x01;
inline constexpr std::uint8_t kNoBackupFlag = 0x02;
inline constexpr std::uint8_t kUntestedFlagBits = 0x1C;
inline constexpr std::uint8_t kNewFileFlag = 0x20;
inline constexpr std::uint8_t kDeleteFlag = 0x40;
inline constexpr std::uint8_t kShowDocumentFlag = 0x80;

// The five record kinds: the flags byte decides all but the time-stamp-only
// record, which is a patch record whose stream begins with kTimeStampOnlyWord.
enum class RecordKind : std::uint8_t { kPatch, kTimeStampOnly, kNewFile, kDelete, kShowDocument };

// The kind that the flags byte gives; kPatch stands for both stream kinds.
constexpr RecordKind KindOfFlags(std::uint8_t flags) {
  if (flags & kShowDocumentFlag) return RecordKind::kShowDocument;
  if (flags & kDeleteFlag) return RecordKind::kDelete;
  if (flags & kNewFileFlag) return RecordKind::kNewFile;
  return RecordKind::kPatch;
}

// The flag bit that makes a record of a kind; 0 for both stream kinds.
constexpr std::uint8_t KindFlag(RecordKind kind) {
  switch (kind) {
    case RecordKind::kNewFile: return kNewFileFlag;
    case RecordKind::kDelete: return kDeleteFlag;
    case RecordKind::kShowDocument: return kShowDocumentFlag;
    case RecordKind::kPatch:
    case RecordKind::kTimeStampOnly: break;
  }
  return 0;
}

// The words the record list's headings and the patch maker's listings use
// for the kinds, and for the flag bits (the kind bits by their kind's word).
struct KindWord {
  RecordKind kind;
  const char* word;
};
inline constexpr KindWord kKindWords[] = {{RecordKind::kPatch, "patch"},
                                          {RecordKind::kNewFile, "new-file"},
                                          {RecordKind::kDelete, "delete"},
                                          {RecordKind::kTimeStampOnly, "time-stamp"},
                                          {RecordKind::kShowDocument, "show-document"}};
struct FlagWord {
  std::uint8_t bit;
  const char* word;
};
inline constexpr FlagWord kFlagWords[] = {{kOptionalFlag, "optional"},
                                          {kNoBackupFlag, "no-backup"},
                                          {kNewFileFlag, "new-file"},
                                          {kDeleteFlag, "delete"},
                                          {kShowDocumentFlag, "show-document"}};
// The flags a record list gives by word; the kind bits come from its heading.
inline constexpr std::uint8_t kListedFlagBits = kOptionalFlag | kNoBackupFlag;

constexpr const char* WordOf(RecordKind kind) {
  for (const KindWord& entry : kKindWords) {
    if (entry.kind == kind) return entry.word;
  }
  return "?";
}

// A command opens with a 16-bit word. Bit 15 set: a copy of the low 15 bits'
// count of old-file bytes from the 32-bit offset that follows. Bit 15 clear:
// a literal of that many bytes, which follow the word.
inline constexpr std::uint16_t kCopyBit = 0x8000;
inline constexpr std::uint16_t kLengthBits = 0x7FFF;
inline constexpr std::uint32_t kLongestCommand = kLengthBits;
inline constexpr std::size_t kCommandWordSize = 2;
inline constexpr std::size_t kCopyOffsetSize = 4;
inline constexpr std::size_t kCopyCommandSize = kCommandWordSize + kCopyOffsetSize;

constexpr std::uint16_t CopyWord(std::uint16_t length) { return static_cast<std::uint16_t>(kCopyBit | length); }
constexpr std::uint16_t LiteralWord(std::uint16_t length) { return length; }

// A stream whose first word is this is a time-stamp-only marker: the word and
// four bytes that are never read. Later in a stream the word is a copy of 0.
inline constexpr std::uint16_t kTimeStampOnlyWord = CopyWord(0);
inline constexpr std::size_t kTimeStampOnlySize = 6;
static_assert(kTimeStampOnlySize == kCopyCommandSize);

}  // namespace patch::format

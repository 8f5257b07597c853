#include "tools/patch_maker/payload_scan.h"

#include "patch_program/crc32.h"
#include "tools/patch_maker/large_buffer.h"

namespace patch_maker {
namespace {

constexpr std::uint32_t kHighestFormatVersion = 104;
constexpr std::uint16_t kTimeStampOnlyWord = 0x8000;
constexpr std::uint32_t kTimeStampOnlyStreamSize = 6;

bool IsMagic(ByteView file, std::size_t at) {
  return at <= file.size() && file.size() - at >= 4 && file[at] == 'D' && file[at + 1] == 'i' &&
         file[at + 2] == 'f' && file[at + 3] == 'f';
}

// Bounds-checked little-endian reading from a position in the file.
class Cursor {
 public:
  Cursor(ByteView file, std::size_t at) : file_(file), at_(at) {}

  std::size_t at() const { return at_; }
  bool Has(std::size_t n) const { return at_ <= file_.size() && file_.size() - at_ >= n; }

  bool U8(std::uint8_t& value) {
    if (!Has(1)) return false;
    value = file_[at_++];
    return true;
  }
  bool U16(std::uint16_t& value) {
    if (!Has(2)) return false;
    value = static_cast<std::uint16_t>(file_[at_] | (file_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t& value) {
    if (!Has(4)) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | file_[at_ + static_cast<std::size_t>(i)];
    at_ += 4;
    return true;
  }
  bool CString(std::string& value) {
    for (std::size_t i = at_; i < file_.size(); ++i) {
      if (file_[i] == 0) {
        value.assign(file_.begin() + static_cast<std::ptrdiff_t>(at_), file_.begin() + static_cast<std::ptrdiff_t>(i));
        at_ = i + 1;
        return true;
      }
    }
    return false;
  }
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    at_ += n;
    return true;
  }

 private:
  ByteView file_;
  std::size_t at_;
};

std::string At(std::size_t offset) { return " (offset " + std::to_string(offset) + ")"; }

bool ReadHeader(ByteView file, ScannedRecord& record, std::string& problem) {
  Cursor cursor(file, record.position + 4);
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!cursor.U8(record.major) || !cursor.U8(record.minor) || !cursor.U8(record.flags) || !cursor.U8(record.reserved) ||
      !cursor.U32(record.source_crc) || !cursor.U32(record.result_crc) || !cursor.U32(record.old_length) ||
      !cursor.U32(record.new_length) || !cursor.U16(year) || !cursor.U8(month) || !cursor.U8(day) ||
      !cursor.U8(hour) || !cursor.U8(minute) || !cursor.U8(second)) {
    problem = "the record header runs past the end of the file" + At(record.position);
    return false;
  }
  record.time = {year, static_cast<std::int8_t>(month), static_cast<std::int8_t>(day), static_cast<std::int8_t>(hour),
                 static_cast<std::int8_t>(minute), static_cast<std::int8_t>(second)};
  if (record.FormatVersion() > kHighestFormatVersion) {
    problem = "format version " + std::to_string(record.FormatVersion()) +
              " is above 104: the patch program refuses the record" + At(record.position);
    return false;
  }
  record.has_destination_folder = record.FormatVersion() > 100;
  if (!cursor.CString(record.target_name) || !cursor.CString(record.description) ||
      (record.has_destination_folder && !cursor.CString(record.destination_folder))) {
    problem = "a string of the record runs past the end of the file" + At(record.position);
    return false;
  }
  record.stream_start = static_cast<std::uint32_t>(cursor.at());
  if (record.flags & payload_writer::kShowDocument) {
    record.kind = RecordKind::kShowDocument;
  } else if (record.flags & payload_writer::kDelete) {
    record.kind = RecordKind::kDelete;
  } else if (record.flags & payload_writer::kNewFile) {
    record.kind = RecordKind::kNewFile;
  } else {
    std::uint16_t first_word = 0;
    Cursor peek(file, record.stream_start);
    record.kind = peek.U16(first_word) && first_word == kTimeStampOnlyWord ? RecordKind::kTimeStampOnly
                                                                           : RecordKind::kPatch;
  }
  return true;
}

bool ReadStream(ByteView file, ScannedRecord& record, std::string& problem) {
  Cursor cursor(file, record.stream_start);
  const std::size_t end_of_payload = file.size() - 1;
  std::uint64_t total = 0;
  do {
    std::uint16_t word = 0;
    if (!cursor.U16(word)) {
      problem = "the command stream runs past the end of the file" + At(cursor.at());
      return false;
    }
    const std::uint32_t length = word & 0x7FFFu;
    if (word & 0x8000u) {
      std::uint32_t offset = 0;
      if (!cursor.U32(offset)) {
        problem = "a copy command runs past the end of the file" + At(cursor.at());
        return false;
      }
      if (record.kind == RecordKind::kNewFile) {
        problem = "a copy command in a new-file record, which has no old file" + At(cursor.at() - 6);
        return false;
      }
      if (std::uint64_t{offset} + length > record.old_length) {
        problem = "a copy command reaches past the old length " + std::to_string(record.old_length) +
                  At(cursor.at() - 6);
        return false;
      }
      ++record.stream.copies;
      record.stream.copy_bytes += length;
      if (offset + length > record.stream.longest_copy_end) record.stream.longest_copy_end = offset + length;
    } else {
      if (!cursor.Skip(length)) {
        problem = "a literal command's data run past the end of the file" + At(cursor.at() - 2);
        return false;
      }
      ++record.stream.literals;
      record.stream.literal_bytes += length;
    }
    total += length;
    if (total < record.new_length && cursor.at() >= end_of_payload) {
      problem = "the command stream ends before its new length " + std::to_string(record.new_length) +
                " is reached" + At(cursor.at());
      return false;
    }
  } while (total < record.new_length);
  if (total != record.new_length) {
    problem = "the commands add up to " + std::to_string(total) + " bytes, more than the new length " +
              std::to_string(record.new_length) + At(record.position);
    return false;
  }
  record.end = static_cast<std::uint32_t>(cursor.at());
  return true;
}

}  // namespace

const char* KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::kPatch: return "patch";
    case RecordKind::kTimeStampOnly: return "time-stamp";
    case RecordKind::kNewFile: return "new-file";
    case RecordKind::kDelete: return "delete";
    case RecordKind::kShowDocument: return "show-document";
  }
  return "?";
}

std::optional<std::uint32_t> FindFirstRecord(ByteView file) {
  for (std::size_t at = payload_writer::kFirstRecordOffset; at + 4 <= file.size(); ++at) {
    if (IsMagic(file, at)) return static_cast<std::uint32_t>(at);
  }
  return std::nullopt;
}

PayloadScan ScanPayload(ByteView file, std::uint32_t first_record) {
  PayloadScan scan;
  if (!IsMagic(file, first_record)) {
    scan.problem = "no record magic \"Diff\" at the first record" + At(first_record);
    return scan;
  }
  scan.found = true;
  scan.first_record = first_record;
  std::size_t position = first_record;
  for (;;) {
    ScannedRecord record;
    record.position = static_cast<std::uint32_t>(position);
    if (!ReadHeader(file, record, scan.problem)) return scan;
    switch (record.kind) {
      case RecordKind::kShowDocument:
        record.end = record.stream_start;
        scan.unread_tail = static_cast<std::uint32_t>(file.size() - record.end);
        scan.records.push_back(record);
        return scan;
      case RecordKind::kDelete:
        record.end = record.stream_start;
        break;
      case RecordKind::kTimeStampOnly:
        if (!Cursor(file, record.stream_start).Has(kTimeStampOnlyStreamSize)) {
          scan.problem = "the time-stamp-only stream runs past the end of the file" + At(record.stream_start);
          return scan;
        }
        record.end = record.stream_start + kTimeStampOnlyStreamSize;
        break;
      case RecordKind::kPatch:
      case RecordKind::kNewFile:
        if (!ReadStream(file, record, scan.problem)) return scan;
        break;
    }
    scan.records.push_back(record);
    position = record.end;
    if (position + 1 >= file.size()) return scan;
    if (!IsMagic(file, position)) {
      scan.problem = "neither a record nor the end of the file after record " + std::to_string(scan.records.size()) +
                     At(position);
      return scan;
    }
  }
}

namespace {

// Hands each command's bytes, in order, to `take`; false, with `error`, when
// a copy reaches outside the old file.
template <typename Take>
bool WalkCommands(ByteView file, const ScannedRecord& record, ByteView old_file, std::string& error, Take take) {
  Cursor cursor(file, record.stream_start);
  while (cursor.at() < record.end) {
    std::uint16_t word = 0;
    cursor.U16(word);
    const std::uint32_t length = word & 0x7FFFu;
    if (word & 0x8000u) {
      std::uint32_t offset = 0;
      cursor.U32(offset);
      if (offset > old_file.size() || old_file.size() - offset < length) {
        error = "a copy command reaches outside the old file of " + std::to_string(old_file.size()) + " bytes" +
                At(cursor.at() - 6);
        return false;
      }
      take(old_file.subspan(offset, length));
    } else {
      const std::size_t at = cursor.at();
      cursor.Skip(length);
      take(file.subspan(at, length));
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RebuildFile(ByteView file, const ScannedRecord& record, ByteView old_file,
                                                    std::string& error) {
  std::vector<std::uint8_t> out;
  ReserveLarge(out, record.new_length);
  if (!WalkCommands(file, record, old_file, error, [&](ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); })) {
    return std::nullopt;
  }
  return out;
}

std::optional<RebuiltSummary> RebuiltCrc(ByteView file, const ScannedRecord& record, ByteView old_file,
                                         std::string& error) {
  RebuiltSummary summary;
  if (!WalkCommands(file, record, old_file, error, [&](ByteView bytes) {
        summary.crc = patch::Crc32(bytes, summary.crc);
        summary.length += bytes.size();
      })) {
    return std::nullopt;
  }
  return summary;
}

}  // namespace patch_maker

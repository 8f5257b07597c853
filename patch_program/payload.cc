#include "patch_program/payload.h"

namespace patch {
namespace {

// Magic, version bytes; then the fixed fields up to the target name.
constexpr std::size_t kVersionEnd = 6;
constexpr std::size_t kFixedHeaderLength = 31;

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool ByteCursor::ReadU8(std::uint8_t& value) {
  if (!FitsInside(bytes_.size(), position_, 1)) return false;
  value = bytes_[position_];
  position_ += 1;
  return true;
}

bool ByteCursor::ReadU16(std::uint16_t& value) {
  if (!FitsInside(bytes_.size(), position_, 2)) return false;
  value = static_cast<std::uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
  position_ += 2;
  return true;
}

bool ByteCursor::ReadU32(std::uint32_t& value) {
  if (!FitsInside(bytes_.size(), position_, 4)) return false;
  value = LittleEndian32(bytes_.data() + position_);
  position_ += 4;
  return true;
}

bool ByteCursor::Take(std::size_t count, ByteView& taken) {
  if (!FitsInside(bytes_.size(), position_, count)) return false;
  taken = bytes_.subspan(position_, count);
  position_ += count;
  return true;
}

bool ByteCursor::ReadCString(std::string_view& text) {
  for (std::size_t end = position_; end < bytes_.size(); ++end) {
    if (bytes_[end] == 0) {
      text = std::string_view(reinterpret_cast<const char*>(bytes_.data()) + position_, end - position_);
      position_ = end + 1;
      return true;
    }
  }
  return false;
}

bool MagicAt(ByteView image, std::size_t position) {
  if (!FitsInside(image.size(), position, 4)) return false;
  const std::uint8_t* p = image.data() + position;
  // One byte at a time, and the last against the one before it: the program
  // must not carry the four magic bytes itself (not even as one 32-bit
  // immediate), or it would find its own code when it searches its file.
  return p[0] == 0x44 && p[1] == 0x69 && p[2] == 0x66 && p[3] == p[2];
}

std::optional<std::size_t> FindFirstRecordPosition(ByteView image) {
  for (std::size_t position = kFirstRecordSearchStart; FitsInside(image.size(), position, 4); ++position) {
    if (MagicAt(image, position)) return position;
  }
  return std::nullopt;
}

HeaderStatus ReadRecordHeader(ByteView image, std::size_t position, RecordHeader& header) {
  // The version is checked first: a newer record may lay out the rest differently.
  if (!FitsInside(image.size(), position, kVersionEnd)) return HeaderStatus::kOutsideImage;
  const std::uint8_t* p = image.data() + position;
  RecordHeader read;
  read.format_version = p[4] * 100u + p[5];
  if (read.format_version > kNewestFormatVersion) return HeaderStatus::kRefusedVersion;

  if (!FitsInside(image.size(), position, kFixedHeaderLength)) return HeaderStatus::kOutsideImage;
  read.flags = p[6];
  read.source_crc = LittleEndian32(p + 8);
  read.result_crc = LittleEndian32(p + 12);
  read.old_length = LittleEndian32(p + 16);
  read.new_length = LittleEndian32(p + 20);
  // The one-byte fields are signed: a value of 128 or more becomes a
  // negative number, which no calendar accepts.
  auto widen = [](std::uint8_t byte) { return static_cast<std::uint16_t>(static_cast<std::int8_t>(byte)); };
  read.time = {static_cast<std::uint16_t>(p[24] | p[25] << 8), widen(p[26]), 0, widen(p[27]), widen(p[28]),
               widen(p[29]), widen(p[30]), 0};

  ByteCursor cursor(image, position + kFixedHeaderLength);
  if (!cursor.ReadCString(read.target_name) || !cursor.ReadCString(read.description)) {
    return HeaderStatus::kOutsideImage;
  }
  if (read.format_version >= 101 && !cursor.ReadCString(read.destination_folder)) {
    return HeaderStatus::kOutsideImage;
  }
  read.stream_start = cursor.position();
  header = read;
  return HeaderStatus::kRead;
}

bool IsShiftJisLeadByte(std::uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

std::size_t FindLastBackslash(std::string_view text) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (IsShiftJisLeadByte(byte)) {
      ++i;  // the trail byte goes with it, whatever its value
    } else if (byte == 0x5C) {
      last = i;
    }
  }
  return last;
}

bool ComposeTargetPath(std::string_view module_path, std::string_view windows_folder, const RecordHeader& header,
                       PathText& target_path) {
  std::string_view folder = header.format_version > 100 ? header.destination_folder : std::string_view();
  if (!folder.empty() && folder[0] == '*') {
    // Below the Windows folder; what follows the star is joined as it stands.
    folder.remove_prefix(1);
    return target_path.Assign(windows_folder) && target_path.Append(folder) && target_path.Append("\\") &&
           target_path.Append(header.target_name);
  }
  std::size_t backslash = FindLastBackslash(module_path);
  std::string_view program_folder =
      std::string_view(module_path.data(), backslash == std::string_view::npos ? 0 : backslash + 1);
  bool fits = target_path.Assign(program_folder);
  if (!folder.empty()) fits = fits && target_path.Append(folder) && target_path.Append("\\");
  return fits && target_path.Append(header.target_name);
}

bool ReadCommand(ByteView image, std::size_t position, Command& command, std::size_t& next) {
  ByteCursor cursor(image, position);
  std::uint16_t word = 0;
  if (!cursor.ReadU16(word)) return false;
  Command read;
  read.copy = (word & 0x8000) != 0;
  read.length = word & 0x7FFFu;
  if (read.copy) {
    if (!cursor.ReadU32(read.copy_offset)) return false;
  } else if (!cursor.Take(read.length, read.literal)) {
    return false;
  }
  command = read;
  next = cursor.position();
  return true;
}

bool FindRecordEnd(ByteView image, const RecordHeader& header, std::size_t& end) {
  std::size_t position = header.stream_start;
  if (header.ShowDocument() || header.Delete()) {
    end = position;
    return true;
  }
  ByteCursor first(image, position);
  std::uint16_t word = 0;
  if (!first.ReadU16(word)) return false;
  if (word == kTimeStampOnlyWord) {
    end = position + kTimeStampOnlyLength;
    return true;
  }
  std::uint64_t total = 0;
  const std::size_t end_of_payload = image.size() - 1;
  for (;;) {
    Command command;
    if (!ReadCommand(image, position, command, position)) return false;
    total += command.length;
    if (total >= header.new_length) break;
    if (position >= end_of_payload) return false;
  }
  end = position;
  return true;
}

WalkStatus AfterRecord(ByteView image, std::size_t end) {
  if (image.empty() || end >= image.size() - 1) return WalkStatus::kEndOfPayload;
  return MagicAt(image, end) ? WalkStatus::kNextRecord : WalkStatus::kDamaged;
}

}  // namespace patch

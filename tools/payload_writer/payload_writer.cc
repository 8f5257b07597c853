/*
 * Turns files and record fields into the bytes of a patch payload and joins that payload to an
 * executable image. The record builders fill in a Record, taking checksums, lengths and the
 * command stream from the file contents, and EncodeRecord lays it out as a fixed header,
 * zero-ended texts and the stream. Assemble puts encoded payload bytes behind an image, which
 * AssembleHead first pads and searches for the magic. Numbers are written byte by byte, low byte
 * first, so the output does not depend on the host's byte order.
 */
#include "tools/payload_writer/payload_writer.h"

#include <algorithm>

#include "patch_program/crc32.h"
#include "patch_program/pe_format.h"

namespace payload_writer {
namespace {

namespace format = patch::format;

// Puts `value` little-endian into a field of the fixed header.
void PutField(Bytes& header, format::Field field, std::uint32_t value) {
  for (std::size_t i = 0; i < field.size; ++i) header[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The zero byte marks the end of the text, so `text` must not hold one itself.
void PutString(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

// Splits data longer than one command can carry. The loop runs once even for empty data, which
// gives a command word of length 0. `total_` counts the bytes the commands produce, not the size
// of the stream.
CommandStream& CommandStream::Literal(ByteView data) {
  std::size_t at = 0;
  do {
    auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(data.size() - at, kLongestCommand));
    PutU16(bytes_, format::LiteralWord(piece));
    bytes_.insert(bytes_.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + piece));
    at += piece;
    total_ += piece;
  } while (at < data.size());
  return *this;
}

CommandStream& CommandStream::Copy(std::uint32_t offset, std::uint32_t length) {
  std::uint32_t done = 0;
  do {
    auto piece = std::min(length - done, kLongestCommand);
    PutU16(bytes_, format::CopyWord(static_cast<std::uint16_t>(piece)));
    // Each piece moves its source along: with a limit of L, copying L + 5 bytes from offset p
    // gives L bytes from p, then 5 from p + L.
    PutU32(bytes_, offset + done);
    done += piece;
    total_ += piece;
  } while (done < length);
  return *this;
}

// The word is filled up with zeros to the command's fixed size. It produces no file bytes, so
// `total_` stays as it is.
CommandStream& CommandStream::TimeStampOnly() {
  PutU16(bytes_, format::kTimeStampOnlyWord);
  bytes_.insert(bytes_.end(), format::kTimeStampOnlySize - format::kCommandWordSize, 0);
  return *this;
}

// Appends bytes without interpreting them, and `total_` does not count them.
CommandStream& CommandStream::Raw(ByteView bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Compares the files only at equal offsets, so shifted content becomes literals. From ABCDEFGHIJ
// to ABCDEFGHXJ, the first 8 bytes become a copy; the final J is a run of 1, too short, so XJ goes
// out as one literal.
CommandStream StreamBetween(ByteView from, ByteView to) {
  // Runs shorter than this are cheaper as literals than as a 6-byte copy.
  constexpr std::size_t kShortestCopy = 8;
  CommandStream stream;
  std::size_t literal_start = 0;
  std::size_t at = 0;
  while (at < to.size()) {
    std::size_t run = 0;
    while (at + run < to.size() && at + run < from.size() && from[at + run] == to[at + run]) ++run;
    if (run >= kShortestCopy) {
      if (literal_start < at) stream.Literal(to.subspan(literal_start, at - literal_start));
      stream.Copy(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(run));
      at += run;
      literal_start = at;
    } else {
      // A short run is passed over whole and stays in the pending literal; a run of 0 still moves
      // one byte on, or the loop would not end.
      at += std::max<std::size_t>(run, 1);
    }
  }
  // An empty new file still gets one literal, of length 0, so its stream is not empty.
  if (literal_start < to.size() || to.empty()) stream.Literal(to.subspan(literal_start));
  return stream;
}

Bytes EncodeRecord(const Record& record) {
  Bytes out(format::kFixedHeaderSize, 0);
  std::copy_n(format::kMagicBytes, format::kMagic.size, out.begin());
  PutField(out, format::kVersionMajor, record.major);
  PutField(out, format::kVersionMinor, record.minor);
  PutField(out, format::kFlags, record.flags);
  PutField(out, format::kReserved, 0);
  PutField(out, format::kSourceCrc, record.source_crc);
  PutField(out, format::kResultCrc, record.result_crc);
  PutField(out, format::kOldLength, record.old_length);
  PutField(out, format::kNewLength, record.new_length);
  PutField(out, format::kYear, record.time.year);
  const std::pair<format::Field, std::int8_t> time_fields[] = {{format::kMonth, record.time.month},
                                                                {format::kDay, record.time.day},
                                                                {format::kHour, record.time.hour},
                                                                {format::kMinute, record.time.minute},
                                                                {format::kSecond, record.time.second}};
  // The cast to an unsigned byte keeps a negative value from widening: -1 becomes 0xFF, not
  // 0xFFFFFFFF.
  for (const auto& [field, value] : time_fields) PutField(out, field, static_cast<std::uint8_t>(value));
  PutString(out, record.target_name);
  PutString(out, record.description);
  // For a format version without this field, the record's folder is dropped silently.
  if (format::HasDestinationFolder(record.FormatVersion())) PutString(out, record.destination_folder);
  out.insert(out.end(), record.stream.begin(), record.stream.end());
  return out;
}

std::uint32_t FileCrc(ByteView bytes) { return patch::Crc32(bytes); }

// Lengths are stored in 32 bits, so both files must be smaller than 4 GiB. The time is left for
// the caller to set.
Record PatchRecord(std::string target_name, ByteView old_file, ByteView new_file, std::uint8_t flags) {
  Record record;
  record.flags = flags;
  record.target_name = std::move(target_name);
  record.source_crc = FileCrc(old_file);
  record.result_crc = FileCrc(new_file);
  record.old_length = static_cast<std::uint32_t>(old_file.size());
  record.new_length = static_cast<std::uint32_t>(new_file.size());
  record.stream = StreamBetween(old_file, new_file).bytes();
  return record;
}

// With an empty old file nothing can match, so the stream is made of literals alone.
Record NewFileRecord(std::string target_name, ByteView new_file) {
  Record record = PatchRecord(std::move(target_name), {}, new_file, patch::format::kNewFileFlag);
  record.source_crc = 0;
  return record;
}

Record DeleteRecord(std::string target_name) {
  Record record;
  record.flags = patch::format::kDeleteFlag;
  record.target_name = std::move(target_name);
  return record;
}

// The contents do not change, so source and result share one checksum and one length.
Record TimeStampOnlyRecord(std::string target_name, ByteView current_file, TimeStamp time) {
  Record record;
  record.target_name = std::move(target_name);
  record.source_crc = FileCrc(current_file);
  record.result_crc = record.source_crc;
  record.old_length = record.new_length = static_cast<std::uint32_t>(current_file.size());
  record.time = time;
  record.stream = CommandStream().TimeStampOnly().bytes();
  return record;
}

Record ShowDocumentRecord(std::string target_name, std::string destination_folder) {
  Record record;
  record.flags = patch::format::kShowDocumentFlag;
  record.target_name = std::move(target_name);
  record.destination_folder = std::move(destination_folder);
  return record;
}

bool HoldsMagicFrom(ByteView bytes, std::size_t from) {
  if (bytes.size() < 4) return false;
  for (std::size_t at = from; at + format::kMagic.size <= bytes.size(); ++at) {
    if (std::equal(format::kMagicBytes, format::kMagicBytes + format::kMagic.size, bytes.begin() + static_cast<std::ptrdiff_t>(at))) return true;
  }
  return false;
}

// `payload_size` matters only for the signable padding, and of `opening` only the first three
// bytes are read, so the payload itself can be written separately. `head` is changed only on
// success.
AssembleStatus AssembleHead(ByteView image, std::uint64_t payload_size, ByteView opening, Bytes& head,
                            Layout layout) {
  Bytes out(image.begin(), image.end());
  if (out.size() < kFirstRecordOffset) out.resize(kFirstRecordOffset, 0);
  if (layout == Layout::kSignable) {
    // Padding goes before the payload, so that image and payload together end on the boundary.
    // With an alignment of 8, 1001 + 500 bytes leave a remainder of 5, so 3 zeros are added.
    const std::size_t over = (out.size() + payload_size) % patch::pe::kCertificateTableAlignment;
    if (over != 0) out.resize(out.size() + patch::pe::kCertificateTableAlignment - over, 0);
  }
  // The image with its padding must not hold the magic from the search start
  // on, not even where its last bytes run into the payload's first record.
  const std::size_t joint_start = std::max<std::size_t>(kFirstRecordOffset, out.size() - 3);
  // Three bytes from each side cover every way a four-byte magic can straddle the joint, while the
  // magic that opens the first record is never whole here and so is not reported.
  Bytes joint(out.begin() + static_cast<std::ptrdiff_t>(joint_start), out.end());
  joint.insert(joint.end(), opening.begin(), opening.begin() + std::min<std::ptrdiff_t>(3, std::ssize(opening)));
  if (HoldsMagicFrom(out, kFirstRecordOffset) || HoldsMagicFrom(joint, 0)) return AssembleStatus::kImageHoldsMagic;
  head = std::move(out);
  return AssembleStatus::kAssembled;
}

AssembleStatus Assemble(ByteView image, ByteView payload, Bytes& file, Layout layout) {
  Bytes out;
  const AssembleStatus status = AssembleHead(image, payload.size(), payload, out, layout);
  if (status != AssembleStatus::kAssembled) return status;
  out.insert(out.end(), payload.begin(), payload.end());
  file = std::move(out);
  return AssembleStatus::kAssembled;
}

}  // namespace payload_writer

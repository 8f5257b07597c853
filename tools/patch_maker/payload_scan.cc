#include "tools/patch_maker/payload_scan.h"

#include "patch_program/payload.h"
#include "tools/patch_maker/shown_boxes.h"

namespace patch_maker {
namespace {

namespace format = patch::format;

std::string At(std::size_t offset) { return " (offset " + std::to_string(offset) + ")"; }

// Expects record.position to be set, and fills in header, opening and kind. The kind rests on the
// flags alone at this stage: ReadStreamOf may still turn kPatch into kTimeStampOnly once it has
// looked at the stream.
bool ReadHeader(ByteView file, ScannedRecord& record, std::string& problem) {
  patch::RecordHeader header;
  switch (patch::ReadRecordHeader(file, record.position, header)) {
    case patch::HeaderStatus::kRead:
      record.header = header;
      patch::ReadHeaderOpening(file, record.position, record.opening);
      record.kind = format::KindOfFlags(header.flags);
      return true;
    case patch::HeaderStatus::kRefusedVersion: {
      patch::HeaderOpening opening;
      patch::ReadHeaderOpening(file, record.position, opening);
      problem = "format version " + std::to_string(opening.version()) + " is above " + std::to_string(format::kNewestVersion) + ": the patch program refuses the record" +
                At(record.position);
      return false;
    }
    case patch::HeaderStatus::kOutsideImage:
      // The status does not say which part ran out, so the fixed size is tested again: if that
      // much fits at the position, the header failed in one of its strings.
      problem = patch::FitsInside(file.size(), record.position, format::kFixedHeaderSize)
                    ? "a string of the record runs past the end of the file"
                    : "the record header runs past the end of the file";
      problem += At(record.position);
      return false;
  }
  return false;
}

// Which part of the command at `at` lies past the end of the file.
std::string OutsideProblem(ByteView file, std::size_t at) {
  patch::ByteCursor cursor(file, at);
  std::uint16_t word = 0;
  // The copy bit sits in the first word, so when fewer than two bytes are left neither kind of
  // command can be named and the message speaks of the stream as a whole.
  if (!cursor.ReadU16(word)) return "the command stream runs past the end of the file" + At(at);
  if (word & format::kCopyBit) return "a copy command runs past the end of the file" + At(at);
  return "a literal command's data run past the end of the file" + At(at);
}

// The text of the box the program stops with at a damaged stream, from its
// own catalogue.
std::string Damaged() { return Quoted(CatalogueBox(patch::Box::kPayloadDamaged).body); }

// Each warning once per record, at its first occasion.
void Warn(ScannedRecord& record, const std::string& text, std::size_t offset) {
  // Stored warnings end with their offset, so the new text is compared as a prefix, without one.
  // This works as long as the text is the same at each occasion: it may name a value fixed for the
  // record, such as its old length, but not one that changes from command to command.
  for (const std::string& warning : record.warnings) {
    if (warning.starts_with(text)) return;
  }
  record.warnings.push_back(text + At(offset));
}

// The command stream, as the patch program reads it.
bool ReadStream(ByteView file, ScannedRecord& record, std::string& problem) {
  patch::CommandReader commands(file, record.header.stream_start, record.header.new_length);
  do {
    // Taken before Next moves the reader on, so that problems and warnings give the offset where
    // the command starts. The loop tests Done at its foot, so one command is read even when the
    // new length is 0.
    const std::size_t at = commands.position();
    patch::Command command;
    switch (commands.Next(command)) {
      case patch::CommandStatus::kRead:
        break;
      case patch::CommandStatus::kOutsideImage:
        problem = OutsideProblem(file, at);
        return false;
      case patch::CommandStatus::kRanOut:
        problem = "the command stream ends before its new length " + std::to_string(record.header.new_length) +
                  " is reached" + At(at);
        return false;
    }
    if (command.copy) {
      ++record.stream.copies;
      record.stream.copy_bytes += command.length;
      // Added in 64 bits so that the comparison with the old length sees the true sum: in 32 bits
      // an offset of 0xFFFFFFF0 plus a length of 0x20 would wrap round to 0x10 and seem to lie
      // inside the old file.
      const std::uint64_t copy_end = std::uint64_t{command.copy_offset} + command.length;
      if (copy_end > record.stream.longest_copy_end) record.stream.longest_copy_end = static_cast<std::uint32_t>(copy_end);
      if (record.kind == RecordKind::kNewFile) {
        Warn(record, "a copy command in a new-file record, which has no old file: the patch program stops there "
                     "with " + Damaged() + " when it creates the file", at);
      } else if (copy_end > record.header.old_length) {
        Warn(record, "a copy command reaches past the old length " + std::to_string(record.header.old_length) +
                         ": the patch program stops there with " + Damaged() + " unless the old file is longer",
             at);
      }
    } else {
      ++record.stream.literals;
      record.stream.literal_bytes += command.length;
    }
  } while (!commands.Done());
  // A stream that falls short has already returned through kRanOut, so a difference here means
  // that the last command went too far. With a new length of 10 and commands of 6 and 8 bytes, the
  // total is 14.
  if (commands.total() != record.header.new_length) {
    Warn(record, "the commands add up to " + std::to_string(commands.total()) + " bytes, more than the new length " +
                     std::to_string(record.header.new_length) + ": the patch program writes them all", record.position);
  }
  record.end = static_cast<std::uint32_t>(commands.position());
  return true;
}

// A record that has a stream: the time-stamp-only marker or commands.
bool ReadStreamOf(ByteView file, ScannedRecord& record, std::string& problem) {
  // The opening is looked at before any command is decoded, because the marker stands where the
  // first command would and must not reach ReadStream.
  switch (patch::OpeningOf(file, record.header.stream_start)) {
    case patch::StreamOpening::kOutsideImage:
      problem = "the command stream runs past the end of the file" + At(record.header.stream_start);
      return false;
    case patch::StreamOpening::kCommands:
      return ReadStream(file, record, problem);
    case patch::StreamOpening::kTimeStampOnly:
      break;
  }
  record.marker_stream = true;
  // The flags cannot tell a patch from a time-stamp-only record, so the kind is settled here. A
  // new-file record keeps its kind, and marker_stream alone shows that it holds no commands.
  if (record.kind == RecordKind::kPatch) {
    record.kind = RecordKind::kTimeStampOnly;
  } else {
    Warn(record, "the stream of this new-file record is the time-stamp-only marker: the patch program opens the "
                 "target in place, and stops with " + Quoted(CatalogueBox(patch::Box::kTargetOpenFailed).caption) +
                     " when it is missing",
         record.header.stream_start);
  }
  record.end = static_cast<std::uint32_t>(record.header.stream_start + format::kTimeStampOnlySize);
  // The end is computed from the marker's fixed size, not from bytes read, so it can lie beyond
  // the file. That is a warning and no problem: the position goes on to AfterRecord as it stands.
  if (record.end > file.size()) {
    Warn(record, "the time-stamp-only marker runs past the end of the file: the patch program takes the payload "
                 "as ended there", record.header.stream_start);
  }
  return true;
}

}  // namespace

std::optional<std::uint32_t> FindFirstRecord(ByteView file) {
  const auto position = patch::FindFirstRecordPosition(file);
  if (!position) return std::nullopt;
  return static_cast<std::uint32_t>(*position);
}

PayloadScan ScanPayload(ByteView file, std::uint32_t first_record, const std::function<void(std::size_t)>& passed) {
  PayloadScan scan;
  if (!patch::MagicAt(file, first_record)) {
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
        record.end = static_cast<std::uint32_t>(record.header.stream_start);
        scan.unread_tail = static_cast<std::uint32_t>(file.size() - record.end);
        scan.records.push_back(record);
        return scan;
      case RecordKind::kDelete:
        record.end = static_cast<std::uint32_t>(record.header.stream_start);
        break;
      case RecordKind::kPatch:
      case RecordKind::kNewFile:
      case RecordKind::kTimeStampOnly:
        if (!ReadStreamOf(file, record, scan.problem)) return scan;
        break;
    }
    scan.records.push_back(record);
    position = record.end;
    if (passed) passed(position);
    switch (patch::AfterRecord(file, position)) {
      case patch::WalkStatus::kEndOfPayload:
        return scan;
      case patch::WalkStatus::kDamaged:
        scan.problem = "neither a record nor the end of the file after record " +
                       std::to_string(scan.records.size()) + At(position);
        return scan;
      case patch::WalkStatus::kNextRecord:
        break;
    }
  }
}

}  // namespace patch_maker

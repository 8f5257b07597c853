#include "tools/patch_maker/unrelated_old_file.h"

#include "patch_program/payload.h"

namespace patch_maker {

std::uint64_t LongCopyPercent(const payload_writer::Record& record) {
  if (record.new_length == 0) return 100;
  patch::CommandReader reader(record.stream, 0, record.new_length);
  std::uint64_t long_copies = 0;
  while (!reader.Done()) {
    patch::Command command;
    if (reader.Next(command) != patch::CommandStatus::kRead) break;
    if (command.copy && command.length >= kLongCopy) long_copies += command.length;
  }
  return long_copies * 100 / record.new_length;
}

std::optional<std::string> UnrelatedWarning(const ListedRecord& listed, const payload_writer::Record& record) {
  if (listed.kind != RecordKind::kPatch || record.new_length < 1024) return std::nullopt;
  const std::string unrelated =
      ": the old file " + listed.old_file + " looks unrelated to the new file " + listed.new_file;
  const std::uint64_t stream_percent = std::uint64_t{record.stream.size()} * 100 / record.new_length;
  if (stream_percent >= kUnrelatedStreamPercent) {
    return "the command stream is " + std::to_string(stream_percent) + "% of the new file's size" + unrelated;
  }
  const std::uint64_t long_copy_percent = LongCopyPercent(record);
  if (long_copy_percent >= kLongCopyPercent) return std::nullopt;
  return "copies of " + std::to_string(kLongCopy) + " bytes or more bring only " + std::to_string(long_copy_percent) +
         "% of the new file from the old one (an earlier version brings " + std::to_string(kLongCopyPercent) +
         "% or more)" + unrelated;
}

}  // namespace patch_maker

#include "tools/patch_maker/payload_check.h"

#include "tools/patch_maker/payload_maker.h"

namespace patch_maker {
namespace {

std::string Where(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + "): "; }

}  // namespace

std::string CheckPayload(ByteView payload, std::uint32_t first_record, const RecordList& list, SourceFiles& files) {
  const PayloadScan scan = ScanPayload(payload, first_record);
  if (!scan.problem.empty()) return "the payload made does not follow the format: " + scan.problem;
  for (const ScannedRecord& record : scan.records) {
    if (!record.warnings.empty()) return "the payload made does not follow the format: " + record.warnings.front();
  }
  if (!scan.records.empty() && scan.records.back().end != payload.size()) {
    return "the payload made does not follow the format: " + std::to_string(payload.size() - scan.records.back().end) +
           " bytes after its last record";
  }
  if (scan.records.size() != list.records.size()) {
    return "the payload made holds " + std::to_string(scan.records.size()) + " records, not " +
           std::to_string(list.records.size());
  }
  for (std::size_t i = 0; i < scan.records.size(); ++i) {
    const ScannedRecord& record = scan.records[i];
    const ListedRecord& listed = list.records[i];
    std::string error;
    if (record.kind != listed.kind) {
      return Where(listed) + "the payload holds a " + patch::format::WordOf(record.kind) + " record here";
    }
    if (listed.kind != RecordKind::kPatch && listed.kind != RecordKind::kNewFile) continue;
    const Bytes empty;
    const Bytes* old_file = listed.kind == RecordKind::kPatch ? files.Get(listed.old_file, error) : &empty;
    const Bytes* new_file = files.Get(listed.new_file, error);
    if (old_file == nullptr || new_file == nullptr) return Where(listed) + error;
    if (listed.kind == RecordKind::kPatch && record.header.source_crc != files.Crc(*old_file)) {
      return Where(listed) + "the source CRC is not the old file's";
    }
    const auto rebuilt = RebuiltCrc(payload, record, *old_file, error);
    if (!rebuilt) return Where(listed) + error;
    if (rebuilt->length != new_file->size() || rebuilt->crc != files.Crc(*new_file) || rebuilt->crc != record.header.result_crc) {
      return Where(listed) + "the command stream does not rebuild the new file (CRC of the result differs)";
    }
  }
  return {};
}

}  // namespace patch_maker

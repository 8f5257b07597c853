#include "tools/patch_maker/payload_check.h"

#include "patch_program/crc32.h"
#include "patch_program/target_path.h"
#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/engine_runs.h"
#include "tools/patch_maker/source_files.h"

namespace patch_maker {
namespace {

std::string Where(const ListedRecord& listed) { return RecordLine(listed) + ": "; }

// The file at `path` as the run left it.
std::shared_ptr<const FileBytes> FileAt(MemoryFiles& machine, std::string_view path) {
  const auto body = machine.At(path);
  if (!body || body->folder) return nullptr;
  return machine.Content(*body);
}

}  // namespace

EngineRebuild RebuildThroughEngine(ByteView record, const std::vector<std::uint8_t>* old_file) {
  EngineRebuild result;
  const RunPlace place;
  const auto target = TargetPathOf(record, place);
  if (!target) return result;
  MemorySource source;
  AddFolders(source, place, {*target});
  if (old_file != nullptr) source.AddFile(*target, *old_file);
  MemoryFiles machine(source);
  const DryRunResult run = DryRun(record, 0, machine, place);
  if (run.records.empty()) return result;
  result.fate = run.records.front().fate;
  result.boxes = run.records.front().boxes;
  result.source_refused =
      result.fate == patch::RecordFate::kPassedOver ||
      (!result.boxes.empty() && result.boxes.back() == CatalogueBox(patch::Box::kSourceCrcMismatch, *target));
  if (result.fate == patch::RecordFate::kApplied || result.fate == patch::RecordFate::kCreated) {
    result.rebuilt = FileAt(machine, *target);
  } else if (patch::PathText temp; patch::MakeTempPath(*target, temp)) {
    result.rebuilt = FileAt(machine, temp.view());
  }
  return result;
}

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
    const Bytes* old_file = nullptr;
    if (listed.kind == RecordKind::kPatch && (old_file = files.Get(listed.old_file, error)) == nullptr) {
      return Where(listed) + error;
    }
    const ByteView alone = payload.subspan(record.position, record.end - record.position);
    const EngineRebuild run = RebuildThroughEngine(alone, old_file);
    const Bytes* new_file = files.Get(listed.new_file, error);
    if (new_file == nullptr) return Where(listed) + error;
    if (run.source_refused) return Where(listed) + "the source CRC is not the old file's";
    // Stopped before it wrote the file: the chain check runs the record over
    // the same install, and tells where and why the engine stops.
    if (!run.rebuilt) continue;
    const std::uint32_t crc = patch::Crc32(*run.rebuilt);
    if (run.rebuilt->size() != new_file->size() || crc != files.Crc(*new_file) || crc != record.header.result_crc) {
      return Where(listed) + "the command stream does not rebuild the new file (CRC of the result differs)";
    }
  }
  return {};
}

}  // namespace patch_maker

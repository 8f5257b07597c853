/*
 * Decides which records meet on a file by composing each target's path with the patch program's
 * own code at one fixed place, then turning it into a MemoryFiles key. Different spellings of
 * folder and name that compose to one path so get one key. The keys are for comparing, not for
 * opening files.
 */
#include "tools/patch_maker/record_chains.h"

#include "patch_program/target_path.h"
#include "tools/patch_maker/memory_files.h"
#include "tools/patch_maker/run_place.h"

namespace patch_maker {

std::optional<std::string> DefaultTargetPath(std::string_view folder, std::string_view target_name) {
  const RunPlace place;
  patch::RecordHeader header;
  header.destination_folder = folder;
  header.target_name = target_name;
  patch::PathText path;
  if (!patch::ComposeTargetPath(place.module_path, place.windows_folder, header, path)) return std::nullopt;
  return std::string(path.view());
}

std::string TargetKey(std::string_view folder, std::string_view target_name) {
  const auto path = DefaultTargetPath(folder, target_name);
  // A path too long for the program's buffer is never reached; it still
  // names one target.
  return MemoryFiles::Key(path ? *path : std::string(folder) + "\\" + std::string(target_name));
}

std::string SharedFilesKey(std::string_view folder, std::string_view target_name) {
  const auto path = DefaultTargetPath(folder, target_name);
  // With no composed path there is no backup path to make either, so the target's own key stands
  // in.
  if (!path) return TargetKey(folder, target_name);
  patch::PathText backup;
  // Where no backup path can be made, the composed path itself is the key.
  return MemoryFiles::Key(patch::MakeBackupPath(*path, backup) ? backup.view() : std::string_view(*path));
}

ChainStep ChainStepOf(patch::format::RecordKind kind) {
  switch (kind) {
    case patch::format::RecordKind::kNewFile: return ChainStep::kOpens;
    case patch::format::RecordKind::kPatch:
    case patch::format::RecordKind::kTimeStampOnly: return ChainStep::kContinues;
    case patch::format::RecordKind::kDelete: return ChainStep::kEnds;
    case patch::format::RecordKind::kShowDocument: break;
  }
  // Reached by a show-document record, which leaves the switch without a step.
  return ChainStep::kNone;
}

}  // namespace patch_maker

#include "patch_program/loader.h"

#include "patch_program/crc32.h"
#include "patch_program/progress_window.h"
#include "patch_program/target_path.h"

namespace patch {
namespace {

void ShowReaderBox(platform::PatchPlatform& platform, Box box, std::string_view path) {
  ShowBox(platform.ui, platform::WindowHandle{}, box, path);
}

// Whether a folder between the program's folder and the target is a link
// (a junction or a symbolic link): what a record did through it would reach
// a file outside the program's folder. The Windows folder, which only
// administrators can change, is not looked at.
bool ReachesThroughLink(platform::Files& files, const RunState& state) {
  if (state.header.destination_folder.starts_with('*')) return false;
  std::string_view path = state.target_path.view();
  for (std::size_t i = FindLastBackslash(state.module_path.view()) + 1; i < path.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(path[i]);
    if (IsShiftJisLeadByte(byte)) {
      ++i;
    } else if (byte == 0x5C &&
               (files.Attributes(path.substr(0, i)).value_or(0) & platform::kAttributeReparsePoint) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadWholeFile(platform::PatchPlatform& platform, std::string_view path, platform::FileMapping& file) {
  auto handle = platform.files.OpenForReading(path);
  if (!handle) {
    ShowReaderBox(platform, Box::kOpenFailed, path);
    return false;
  }
  std::optional<platform::FileMapping> mapped;
  auto size = platform.files.Size(*handle);
  if (size) mapped = platform.files.MapForReading(*handle, *size);
  platform.files.Close(*handle);
  if (!mapped) {
    ShowReaderBox(platform, size ? Box::kReadFailed : Box::kSizeFailed, path);
    return false;
  }
  file = *mapped;
  return true;
}

void ReleaseWholeFile(platform::Files& files, platform::FileMapping& file) {
  if (file.data != nullptr) files.Unmap(file);
  file = platform::FileMapping{};
}

bool FindFirstRecord(platform::PatchPlatform& platform, RunState& state) {
  auto position = FindFirstRecordPosition(state.program.bytes());
  if (!position) {
    ShowReaderBox(platform, Box::kNoPayload, state.module_path.view());
    return false;
  }
  state.record_position = *position;
  return true;
}

DecodeResult DecodeRecordHeader(platform::PatchPlatform& platform, RunState& state, platform::WindowHandle window) {
  // The header changes only when it is read whole.
  RecordHeader& header = state.header;
  switch (ReadRecordHeader(state.program.bytes(), state.record_position, header)) {
    case HeaderStatus::kRead:
      break;
    case HeaderStatus::kRefusedVersion:
      ShowBox(platform.ui, window, Box::kVersionRefused);
      return DecodeResult::kFailed;
    case HeaderStatus::kOutsideImage:
      ShowBox(platform.ui, window, Box::kPayloadDamaged);
      return DecodeResult::kFailed;
  }
  if (!ComposeTargetPath(state.module_path.view(), state.windows_folder.view(), header, state.target_path) ||
      ReachesThroughLink(platform.files, state)) {
    // The path does not fit its buffer, or leads through a link: report it
    // as the path that cannot be opened, showing as much of it as fits.
    ShowReaderBox(platform, Box::kOpenFailed, state.target_path.view());
    return DecodeResult::kFailed;
  }
  return header.ShowDocument() ? DecodeResult::kShowDocument : DecodeResult::kReady;
}

bool LoadOldFile(platform::PatchPlatform& platform, RunState& state) {
  if (state.header.NewFile() || state.header.Delete()) return true;
  if (!ReadWholeFile(platform, state.target_path.view(), state.old_file)) return false;
  state.source_crc = Crc32(state.old_file.bytes());
  return true;
}

bool FileCrc(platform::PatchPlatform& platform, std::string_view path, std::uint32_t& crc) {
  platform::FileMapping file;
  if (!ReadWholeFile(platform, path, file)) return false;
  crc = Crc32(file.bytes());
  ReleaseWholeFile(platform.files, file);
  return true;
}

}  // namespace patch

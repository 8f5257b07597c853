#include "patch_program/loader.h"

#include "patch_program/crc32.h"
#include "patch_program/progress_window.h"
#include "patch_program/target_path.h"

namespace patch {
namespace {

void ShowReaderBox(platform::PatchPlatform& platform, Box box, std::string_view path) {
  ShowBox(platform.ui, platform::WindowHandle{}, box, path);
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
  if (!ComposeTargetPath(state.module_path.view(), state.windows_folder.view(), header, state.target_path)) {
    // The path does not fit its buffer: report it as the path that cannot be
    // opened, showing as much of it as fits.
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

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

bool ReadWholeFile(platform::PatchPlatform& platform, std::string_view path, FileBlock& block) {
  auto file = platform.files.OpenForReading(path);
  if (!file) {
    ShowReaderBox(platform, Box::kOpenFailed, path);
    return false;
  }
  // Each step that succeeds moves the failure on to the next one.
  Box failure = Box::kSizeFailed;
  bool whole = false;
  FileBlock read;
  if (auto size = platform.files.Size(*file)) {
    failure = Box::kAllocateFailed;
    if (auto handle = platform.memory.Allocate(*size)) {
      read.handle = *handle;
      read.size = *size;
      failure = Box::kLockFailed;
      read.data = platform.memory.Lock(*handle);
      if (read.data != nullptr) {
        // A short read is a failure too: the block must hold the whole file.
        failure = Box::kReadFailed;
        auto count = platform.files.Read(*file, {read.data, read.size});
        whole = count && *count == read.size;
      }
    }
  }
  if (!whole) {
    ShowReaderBox(platform, failure, path);
    if (read.data != nullptr) platform.memory.Unlock(read.handle);
    if (read.handle) platform.memory.Free(read.handle);
  }
  platform.files.Close(*file);
  if (whole) block = read;
  return whole;
}

void ReleaseBlock(platform::Memory& memory, FileBlock& block) {
  if (!block) return;
  memory.Unlock(block.handle);
  memory.Free(block.handle);
  block = FileBlock{};
}

bool FindFirstRecord(platform::PatchPlatform& platform, RunState& state) {
  auto position = FindFirstRecordPosition(state.program.view());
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
  switch (ReadRecordHeader(state.program.view(), state.record_position, header)) {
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
  state.source_crc = Crc32(state.old_file.view());
  return true;
}

bool FileCrc(platform::PatchPlatform& platform, std::string_view path, std::uint32_t& crc) {
  FileBlock block;
  if (!ReadWholeFile(platform, path, block)) return false;
  crc = Crc32(block.view());
  ReleaseBlock(platform.memory, block);
  return true;
}

}  // namespace patch

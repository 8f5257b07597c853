#include "patch_program/loader.h"

#include "patch_program/crc32.h"
#include "patch_program/progress_window.h"
#include "patch_program/target_path.h"

namespace patch {
namespace {

void ShowReaderBox(platform::PatchPlatform& platform, Box box, std::string_view path) {
  ShowBox(platform.ui, platform::WindowHandle{}, box, path);
}

// Opens a file for reading, takes its size and maps its first `most` bytes
// (all of a shorter file) as `file`; gives the handle back open. On failure
// the box of the failed step has been shown (a file that cannot be mapped
// "cannot be read") and nothing is held.
std::optional<platform::FileHandle> OpenAndMap(platform::PatchPlatform& platform, std::string_view path,
                                               platform::FileMapping& file, std::uint32_t& size, std::uint32_t most) {
  // The box names the step that failed.
  Box failure = Box::kOpenFailed;
  auto handle = platform.files.OpenForReading(path);
  if (handle) {
    failure = Box::kSizeFailed;
    if (auto taken = platform.files.Size(*handle)) {
      failure = Box::kReadFailed;
      if (auto mapped = platform.files.MapForReading(*handle, 0, *taken < most ? *taken : most)) {
        size = *taken;
        file = *mapped;
        return handle;
      }
    }
    platform.files.Close(*handle);
  }
  ShowReaderBox(platform, failure, path);
  return std::nullopt;
}

}  // namespace

bool ReadWholeFile(platform::PatchPlatform& platform, std::string_view path, platform::FileMapping& file) {
  std::uint32_t size = 0;
  auto handle = OpenAndMap(platform, path, file, size, UINT32_MAX);
  if (handle) platform.files.Close(*handle);
  return handle.has_value();
}

bool LoadProgramImage(platform::PatchPlatform& platform, RunState& state) {
  std::uint32_t size = 0;
  state.program_file = OpenAndMap(platform, state.module_path.view(), state.program, size, kProgramViewSize);
  if (!state.program_file) return false;
  state.payload_end = UnsignedLength(state.ProgramView(), size);
  // A signature that begins inside the view is cut off it.
  if (state.program.size > state.payload_end) state.program.size = static_cast<std::uint32_t>(state.payload_end);
  return true;
}

bool ViewProgram(platform::PatchPlatform& platform, RunState& state, std::size_t position) {
  // Positions only move on: the view never has to begin earlier.
  const std::size_t view_end = state.program_offset + state.program.size;
  if (view_end >= state.payload_end || FitsInside(view_end, position, kProgramViewHolds)) return true;
  ReleaseWholeFile(platform.files, state.program);
  // Every position read at lies inside the payload.
  const std::size_t end = FitsInside(state.payload_end, position, kProgramViewSize) ? position + kProgramViewSize
                                                                                    : state.payload_end;
  const std::size_t start = position / platform::kMapGranularity * platform::kMapGranularity;
  auto view = platform.files.MapForReading(*state.program_file, static_cast<std::uint32_t>(start),
                                           static_cast<std::uint32_t>(end - start));
  if (!view) {
    ShowReaderBox(platform, Box::kReadFailed, state.module_path.view());
    return false;
  }
  state.program = *view;
  state.program_offset = start;
  return true;
}

void ReleaseProgram(platform::Files& files, RunState& state) {
  ReleaseWholeFile(files, state.program);
  if (state.program_file) files.Close(*state.program_file);
  state.program_file.reset();
}

void ReleaseWholeFile(platform::Files& files, platform::FileMapping& file) {
  if (file.data != nullptr) files.Unmap(file);
  file = platform::FileMapping{};
}

bool FindFirstRecord(platform::PatchPlatform& platform, RunState& state) {
  // The view begins at the file's start.
  auto position = FindFirstRecordPosition(state.ProgramView());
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
  if (!ViewProgram(platform, state, state.record_position)) return DecodeResult::kFailed;
  switch (ReadRecordHeader(state.ProgramView(), state.InView(state.record_position), header)) {
    case HeaderStatus::kRead:
      header.stream_start += state.program_offset;
      break;
    case HeaderStatus::kRefusedVersion:
      ShowBox(platform.ui, window, Box::kVersionRefused);
      return DecodeResult::kFailed;
    case HeaderStatus::kOutsideImage:
      ShowBox(platform.ui, window, Box::kPayloadDamaged);
      return DecodeResult::kFailed;
  }
  if (!ComposeTargetPath(state.module_path.view(), state.windows_folder.view(), header, state.target_path)) {
    // The path does not fit its buffer: report it as the path that cannot
    // be opened, showing as much of it as fits.
    ShowReaderBox(platform, Box::kOpenFailed, state.target_path.view());
    return DecodeResult::kFailed;
  }
  return EndsTheRun(header.flags) ? DecodeResult::kShowDocument : DecodeResult::kReady;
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

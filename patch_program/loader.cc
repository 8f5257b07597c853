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

// Opens a file for reading and takes its size; on failure the box of the
// failed step has been shown and nothing is held.
std::optional<platform::FileHandle> OpenWithSize(platform::PatchPlatform& platform, std::string_view path,
                                                 std::uint32_t& size) {
  auto handle = platform.files.OpenForReading(path);
  if (!handle) {
    ShowReaderBox(platform, Box::kOpenFailed, path);
    return handle;
  }
  auto taken = platform.files.Size(*handle);
  if (!taken) {
    platform.files.Close(*handle);
    ShowReaderBox(platform, Box::kSizeFailed, path);
    return std::nullopt;
  }
  size = *taken;
  return handle;
}

}  // namespace

bool ReadWholeFile(platform::PatchPlatform& platform, std::string_view path, platform::FileMapping& file) {
  std::uint32_t size = 0;
  auto handle = OpenWithSize(platform, path, size);
  if (!handle) return false;
  auto mapped = platform.files.MapForReading(*handle, 0, size);
  platform.files.Close(*handle);
  if (!mapped) {
    ShowReaderBox(platform, Box::kReadFailed, path);
    return false;
  }
  file = *mapped;
  return true;
}

bool LoadProgramImage(platform::PatchPlatform& platform, RunState& state) {
  std::uint32_t size = 0;
  state.program_file = OpenWithSize(platform, state.module_path.view(), size);
  if (!state.program_file) return false;
  state.payload_end = size;
  if (!ViewProgram(platform, state, 0, format::kFirstRecordSearchStart)) return false;
  state.payload_end = UnsignedLength(state.ProgramView(), size);
  // A signature that begins inside the view is cut off it.
  if (state.program.size > state.payload_end) ReleaseWholeFile(platform.files, state.program);
  return ViewProgram(platform, state, 0, format::kFirstRecordSearchStart);
}

bool ViewProgram(platform::PatchPlatform& platform, RunState& state, std::size_t position, std::size_t length) {
  const std::size_t view_end = state.program_offset + state.program.size;
  if (state.program_offset <= position && (view_end >= state.payload_end || FitsInside(view_end, position, length))) {
    return true;
  }
  ReleaseWholeFile(platform.files, state.program);
  const std::size_t room = length > kProgramViewSize ? length : kProgramViewSize;
  const std::size_t end = FitsInside(state.payload_end, position, room) ? position + room : state.payload_end;
  const std::size_t start = (position < end ? position : end) / platform::kMapGranularity * platform::kMapGranularity;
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
  // From view to view; a magic across the end of one is found in the next.
  for (std::size_t from = format::kFirstRecordSearchStart;;) {
    if (!ViewProgram(platform, state, from, format::kMagic.size)) return false;
    if (auto found = FindMagicFrom(state.ProgramView(), state.InView(from))) {
      state.record_position = state.program_offset + *found;
      return true;
    }
    if (state.ViewReachesEnd()) break;
    from = state.program_offset + state.program.size - (format::kMagic.size - 1);
  }
  ShowReaderBox(platform, Box::kNoPayload, state.module_path.view());
  return false;
}

DecodeResult DecodeRecordHeader(platform::PatchPlatform& platform, RunState& state, platform::WindowHandle window) {
  // The header changes only when it is read whole.
  RecordHeader& header = state.header;
  HeaderStatus status;
  for (std::size_t length = format::kFixedHeaderSize;;) {
    if (!ViewProgram(platform, state, state.record_position, length)) return DecodeResult::kFailed;
    status = ReadRecordHeader(state.ProgramView(), state.InView(state.record_position), header);
    if (status != HeaderStatus::kOutsideImage || state.ViewReachesEnd()) break;
    // Its texts run past the view: again, from a view twice as long.
    length = 2 * (state.program.size - state.InView(state.record_position));
  }
  switch (status) {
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

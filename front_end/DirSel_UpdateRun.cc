#include "front_end/DirSel_UpdateRun.h"

#include <algorithm>
#include <span>
#include <vector>

#include "front_end/ConstValue.h"
#include "front_end/DirSel_FolderAccess.h"
#include "front_end/Exception.h"
#include "front_end/MessageText.h"
#include "front_end/PathDelimiters.h"
#include "platform/owned.h"

namespace front_end {
namespace {

using Kind = UpdateOutcome::Kind;

bool IsFile(platform::Files& files, platform::TextView path) {
  auto found = files.Find(path);
  return found && !found->IsDirectory();
}

// The product holds its mutex while it runs. A mutex that cannot be opened,
// for whatever reason, counts as not held.
bool ProductRunning(platform::Processes& processes) {
  platform::OwnedMutex mutex(processes, processes.OpenNamedMutex(kRunningProductMutexName));
  return static_cast<bool>(mutex);
}

// The patch module, looked for only beside the front end and loaded as a
// data file, so that none of its code runs.
platform::OwnedModule LoadPatchModule(platform::FrontPlatform& platform) {
  auto path = FolderPart(platform.system.ModulePath(kModulePathCapacity)) + kPatchModuleName + kPatchModuleExtension;
  return platform::OwnedModule(platform.resources, platform.resources.LoadDataModule(path));
}

// The patch program image, from the patch module when one was loaded and
// from the front end itself otherwise; the view is released before the
// module is freed.
struct PatchImage {
  platform::OwnedModule module;
  platform::OwnedResource view;
  std::span<const std::uint8_t> bytes() const { return view.get().bytes; }
};

PatchImage LockPatchImage(platform::FrontPlatform& platform) {
  PatchImage image;
  image.module = LoadPatchModule(platform);
  auto& resources = platform.resources;
  image.view =
      platform::OwnedResource(resources, resources.Lock(image.module.get(), kPatchResourceType, kPatchResourceName));
  if (!image.view) {
    throw Exception(
        FillIn(kResourceNotFoundFormat, {kPatchResourceName, kPatchResourceType, Code(resources.LastError())}));
  }
  return image;
}

void WritePatchProgram(platform::Files& files, const platform::Text& path, std::span<const std::uint8_t> image) {
  platform::OwnedFile file(files, files.CreateAlways(path));
  if (!file) throw Exception(FillIn(kCannotCreateFileFormat, {path, Code(files.LastError())}));
  if (!files.Write(file.get(), image)) throw Exception(FillIn(kCannotWriteFileFormat, {path, Code(files.LastError())}));
}

// Opens the written file again with no write or delete sharing, so that
// nobody can change or replace it while the handle is held, and checks that
// it holds the image byte for byte.
platform::OwnedFile HoldWrittenProgram(platform::Files& files, const platform::Text& path,
                                       std::span<const std::uint8_t> image) {
  platform::OwnedFile file(files, files.OpenForReading(path));
  if (!file) throw Exception(FillIn(kCannotOpenFileFormat, {path, Code(files.LastError())}));
  std::vector<std::uint8_t> held(image.size() + 1);
  auto size = files.Size(file.get());
  auto read = files.Read(file.get(), held);
  if (!size || !read || *size != image.size() || *read != image.size() ||
      !std::equal(image.begin(), image.end(), held.begin())) {
    throw Exception(FillIn(kNotAsWrittenFormat, {path}));
  }
  return file;
}

MarkerBefore LookAtMarker(platform::Files& files, const platform::Text& marker) {
  MarkerBefore before;
  before.present = IsFile(files, marker);
  if (before.present) before.identity = files.Identity(marker);
  return before;
}

platform::OwnedProcess StartPatchProgram(platform::Processes& processes, const platform::Text& program_path) {
  platform::StartRequest request;
  request.application = program_path;
  request.creation_flags = platform::kCreateDefaultErrorMode;
  request.startup = processes.OwnStartupInfo();
  platform::OwnedProcess started(processes, processes.Start(request));
  if (!started) throw Exception(FillIn(kExecErrorFormat, {Code(processes.LastError())}));
  return started;
}

// The patch program's outcome as far as the front end learns it.
struct PatchRun {
  std::optional<std::uint32_t> exit_code;
  MarkerBefore marker_before;
};

// The patch program written, started and waited for. Everything acquired
// here is released in reverse order on every way out: the process and
// thread handles, the written file's handle, the image and the module.
PatchRun RunPatchProgram(platform::FrontPlatform& platform, const platform::Text& install_folder) {
  PatchImage image = LockPatchImage(platform);
  auto program_path = install_folder + kPatchProgramFileName;
  WritePatchProgram(platform.files, program_path, image.bytes());
  platform::OwnedFile held = HoldWrittenProgram(platform.files, program_path, image.bytes());

  PatchRun run;
  run.marker_before = LookAtMarker(platform.files, install_folder + kSuccessMarkerName);

  platform::OwnedProcess started = StartPatchProgram(platform.processes, program_path);
  held.Reset();
  while (platform.processes.Wait(started.get().process, 0) == platform::kWaitTimeout) {
    platform.messages.ProcessMessages();
  }
  run.exit_code = platform.processes.ExitCode(started.get().process);
  return run;
}

}  // namespace

UpdateOutcome UpdateInstallFolder(platform::FrontPlatform& platform, platform::TextView folder) {
  auto& files = platform.files;
  const platform::Text install_folder(folder);

  if (!platform::FolderExists(files, install_folder)) return {Kind::kStopped, FillIn(kFolderMissingFormat, {folder})};
  if (!IsFile(files, install_folder + kProductExecutableName)) return {Kind::kStopped, kProductMissingText};
  if (ProductRunning(platform.processes)) return {Kind::kStopped, kProductRunningText};

  PatchRun run;
  try {
    PrepareFolderAccess(platform, install_folder);
    run = RunPatchProgram(platform, install_folder);
  } catch (const Exception& error) {
    return {Kind::kError, error.Message()};
  }

  platform.clock.Sleep(kPauseAfterPatchMilliseconds);
  files.Delete(install_folder + kPatchProgramFileName);

  auto marker = install_folder + kSuccessMarkerName;
  std::optional<platform::FileIdentity> marker_now;
  if (IsFile(files, marker)) marker_now = files.Identity(marker);
  if (!RunSucceeded(run.exit_code, run.marker_before, marker_now)) return {Kind::kNotUpdated, kUpdateFailedText};
  files.Delete(marker);
  return {Kind::kUpdated, ""};
}

bool RunSucceeded(std::optional<std::uint32_t> exit_code, const MarkerBefore& before,
                  std::optional<platform::FileIdentity> marker_now) {
  if (!exit_code || *exit_code != 0 || !marker_now) return false;
  if (!before.present) return true;
  return before.identity && *before.identity != *marker_now;
}

}  // namespace front_end

#include "front_end/DirSel_UpdateRun.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "front_end/ConstValue.h"
#include "front_end/DirSel_FolderAccess.h"
#include "front_end/Exception.h"
#include "front_end/HeldFile.h"
#include "front_end/InstallFolder.h"
#include "front_end/MessageText.h"
#include "front_end/PatchProgramFile.h"
#include "front_end/PathDelimiters.h"
#include "patch_resource/patch_file_pieces.h"
#include "platform/error_codes.h"
#include "platform/owned.h"

namespace front_end {
namespace {

using Kind = UpdateOutcome::Kind;

bool IsFile(platform::Files& files, platform::TextView path) {
  auto found = files.Find(path);
  return found && !found->IsDirectory();
}


// The patch module's path: beside the front end, never found by a search.
platform::Text PatchModulePath(platform::System& system) {
  return FolderPart(platform::ModulePathText(system, kModulePathCapacity)) + kPatchModuleName + kPatchModuleExtension;
}

// The patch program image and the module it is in (none for the front end's
// own); the view is released before the module is freed.
struct PatchImage {
  platform::OwnedModule module;
  platform::OwnedResource view;
  std::span<const std::uint8_t> bytes() const { return view.get().bytes; }
};

// Where the patch program image comes from.
struct PatchImageChoice {
  std::optional<PatchImage> image;
  platform::Text missing_module;  // when there is none: the patch module's path
};

// A front end that carries the patch program itself uses it and never looks
// at a patch module, so that a file placed beside it cannot take the place
// of the built-in image. One built without it takes the image from the patch
// module beside it, loaded as a data file so that none of its code runs.
PatchImageChoice LockPatchImage(platform::FrontPlatform& platform) {
  auto& resources = platform.resources;
  PatchImage image;
  image.view = platform::OwnedResource(
      resources, resources.Lock(platform::ModuleHandle{}, kPatchResourceType, kPatchResourceName));
  if (image.view) return {std::move(image), {}};

  auto path = PatchModulePath(platform.system);
  image.module = platform::OwnedModule(resources, resources.LoadDataModule(path));
  if (!image.module) {
    if (!platform.files.Find(path)) return {std::nullopt, path};
    throw Exception(FillIn(kCannotLoadModuleFormat, {path, Code(resources.LastError())}));
  }
  image.view =
      platform::OwnedResource(resources, resources.Lock(image.module.get(), kPatchResourceType, kPatchResourceName));
  if (!image.view) {
    throw Exception(
        FillIn(kResourceNotFoundFormat, {kPatchResourceName, kPatchResourceType, Code(resources.LastError())}));
  }
  return {std::move(image), {}};
}

// The message of an error that stopped the update run.
platform::Text ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& known) {
    return known.Message();
  } catch (const std::bad_alloc&) {
    return kOutOfMemoryText;
  } catch (const std::exception& other) {
    return FillIn(kUnexpectedErrorFormat, {other.what()});
  } catch (...) {
    return kUnknownErrorText;
  }
}

MarkerBefore LookAtMarker(platform::Files& files, const platform::Text& marker) {
  MarkerBefore before;
  before.present = IsFile(files, marker);
  if (before.present) before.identity = files.Identity(marker);
  return before;
}

// A failed run may leave the main executable's backup as a second name of
// the main executable itself (the backup is made as a second name, and the
// new file could not take the old one's place): a marker of this run's
// making that tells nothing and would stand in the next run's way. It is
// removed, once: what held the main executable through the patch program's
// wait (the product itself, most often) holds this name too, and the next
// run removes it as an older backup. One that stood before the run, or that
// is another file, stays.
void RemoveUnchangedBackup(platform::FrontPlatform& platform, const platform::Text& install_folder,
                           const MarkerBefore& before) {
  platform::Files& files = platform.files;
  const platform::Text marker = install_folder + kSuccessMarkerName;
  if (!IsFile(files, marker)) return;
  const auto marker_now = files.Identity(marker);
  if (!marker_now || (before.present && (!before.identity || *before.identity == *marker_now))) return;
  const auto product = files.Identity(install_folder + kProductExecutableName);
  if (!product || *product != *marker_now) return;
  files.Delete(marker);
}

// The patch program file removed, waiting while another program holds it;
// a file that stays is left behind, as the run's outcome does not depend on
// it.
void RemovePatchProgram(platform::FrontPlatform& platform, const platform::Text& install_folder) {
  const platform::Text path = install_folder + kPatchProgramFileName;
  WhileHeld(platform, path, platform::FileStep::kRemovesName, [&] { return platform.files.Delete(path); });
}

platform::OwnedProcess StartPatchProgram(platform::Processes& processes, const platform::Text& program_path,
                                         const UpdateRunOptions& options) {
  platform::StartRequest request;
  request.application = program_path;
  if (options.patch_arguments) request.command_line = "\"" + program_path + "\" " + *options.patch_arguments;
  request.read_output = options.read_patch_output;
  request.creation_flags = platform::kCreateDefaultErrorMode;
  request.startup = processes.OwnStartupInfo();
  platform::OwnedProcess started(processes, processes.Start(request));
  if (!started) throw Exception(FillIn(kExecErrorFormat, {Code(processes.LastError())}));
  return started;
}

// Sleeps until the process ends or a message arrives, and dispatches each
// message as it comes. The time-out only paces the reading of a logged
// run's output; once a close of the main window has been seen, the wait is
// for the process alone.
void WaitForPatchProgram(platform::FrontPlatform& platform, platform::ProcessHandle process) {
  bool input = true;
  for (;;) {
    std::uint32_t answer = input ? platform.processes.WaitWithInput(process, kPatchWaitMilliseconds)
                                 : platform.processes.Wait(process, kPatchWaitMilliseconds);
    if (answer == platform::kWaitInput) {
      input = platform.messages.ProcessMessages();
    } else if (answer != platform::kWaitTimeout) {
      return;
    }
  }
}

// The install folder held from its first check to the run's end, the
// removal of the patch program file and of the success marker included, so
// that nobody can move it away or put a link in its place in between
// (Files::HoldFolder). A folder that another program holds
// is waited for as a held file is; one still held, or that cannot be opened
// for another reason, stops the run with the opening's error. A link holds
// nothing: the link check stops the run before anything changes. Neither
// does a drive's root, which cannot be moved. False when the folder is not
// there.
bool HoldInstallFolder(platform::FrontPlatform& platform, const platform::Text& install_folder,
                       platform::OwnedFile& held) {
  using namespace platform::error_codes;
  platform::Files& files = platform.files;
  const platform::Text folder = ExcludeTrailingDelimiter(install_folder);
  if (folder.size() == 2 && folder[1] == ':') return true;
  std::optional<platform::FileHandle> opened;
  const std::uint32_t error = WhileHeld(platform, folder, platform::FileStep::kOpens, [&] {
    opened = files.HoldFolder(folder);
    return opened.has_value();
  });
  if (opened) {
    held = platform::OwnedFile(files, *opened);
    return true;
  }
  if (error == kErrorFileNotFound || error == kErrorPathNotFound) return false;
  if ((files.Attributes(folder).value_or(0) & platform::kAttributeReparsePoint) != 0) return true;
  throw Exception(FillIn(kCannotOpenFileFormat, {folder, Code(error)}));
}

// The patch program's outcome as far as the front end learns it, and its
// file, still held.
struct PatchRun {
  std::optional<std::uint32_t> exit_code;
  MarkerBefore marker_before;
  platform::OwnedFile held;
};

// The patch program written, started and waited for. The written file is
// held, without write or delete sharing, from its check on until the caller
// lets it go: nobody can change or replace it while the patch program, which
// reads its own file by path, runs. The process and thread handles are
// closed on every way out, and the held file on every way out but success.
PatchRun RunPatchProgram(platform::FrontPlatform& platform, const platform::Text& install_folder,
                         std::span<const std::uint8_t> image, PatchProgramPieces pieces,
                         const UpdateRunOptions& options, bool& written) {
  auto program_path = install_folder + kPatchProgramFileName;
  const WrittenProgram made = WritePatchProgram(platform, program_path, std::move(pieces), written);
  PatchRun run;
  run.held = HoldWrittenProgram(platform, program_path, image, made);
  run.marker_before = LookAtMarker(platform.files, install_folder + kSuccessMarkerName);

  platform::OwnedProcess started = StartPatchProgram(platform.processes, program_path, options);
  WaitForPatchProgram(platform, started.get().process);
  run.exit_code = platform.processes.ExitCode(started.get().process);
  return run;
}

// The update run; what escapes it is an error that UpdateInstallFolder
// reports.
UpdateOutcome RunOnInstallFolder(platform::FrontPlatform& platform, platform::TextView folder,
                                 const UpdateRunOptions& options) {
  auto& files = platform.files;
  const platform::Text install_folder(folder);
  auto checked = [&options](RunCheck check, bool passed) {
    if (options.steps) options.steps->Checked(check, passed);
    return passed;
  };

  // Only an absolute folder is one folder for every step.
  platform::OwnedFile held_folder;
  if (!checked(RunCheck::kFolderExists, IsAbsoluteFolder(install_folder) &&
                                            platform::FolderExists(files, install_folder) &&
                                            HoldInstallFolder(platform, install_folder, held_folder))) {
    return {Kind::kStopped, FillIn(kFolderMissingFormat, {folder})};
  }
  if (!checked(RunCheck::kProductPresent, IsFile(files, install_folder + kProductExecutableName))) {
    return {Kind::kStopped, kProductMissingText};
  }
  if (!checked(RunCheck::kProductNotRunning, !ProductRunning(platform.processes, kRunningProductMutexNames))) {
    return {Kind::kStopped, kProductRunningText};
  }

  PatchRun run;
  bool written = false;  // the patch program file is this run's
  try {
    // Looked for before anything is changed: without a patch program there
    // is nothing to open the folder for.
    PatchImageChoice choice = LockPatchImage(platform);
    if (!checked(RunCheck::kPatchProgramPresent, choice.image.has_value())) {
      return {Kind::kStopped, FillIn(kPatchModuleMissingFormat, {choice.missing_module})};
    }
    // A resource of a form this build does not read is refused here too.
    patch_resource::CheckPatchResourceForm(choice.image->bytes());
    // Unpacked into memory while the folder is looked at and prepared.
    PatchProgramPieces pieces(platform, choice.image->bytes());
    // One walk looks for links and, when it meets none, grants.
    auto link = PrepareFolderAccess(platform, install_folder);
    if (!checked(RunCheck::kNoLinkInFolder, !link)) return {Kind::kStopped, FillIn(kLinkInFolderFormat, {*link})};
    run = RunPatchProgram(platform, install_folder, choice.image->bytes(), std::move(pieces), options, written);
  } catch (...) {
    // Whatever stopped the run (an allocation included) ends in a box; the
    // file this run made is not left behind.
    if (written) RemovePatchProgram(platform, install_folder);
    return {Kind::kError, ErrorText(std::current_exception())};
  }

  // The image and its module are released by now; the file is let go only
  // after the pause, just before it is deleted.
  platform.clock.Sleep(kPauseAfterPatchMilliseconds);
  run.held.Reset();
  RemovePatchProgram(platform, install_folder);

  auto marker = install_folder + kSuccessMarkerName;
  if (!checked(RunCheck::kUpdateTookPlace, RunSucceeded(run.exit_code, IsFile(files, marker)))) {
    RemoveUnchangedBackup(platform, install_folder, run.marker_before);
    return {Kind::kNotUpdated, kUpdateFailedText};
  }
  files.Delete(marker);
  return {Kind::kUpdated, ""};
}

}  // namespace

UpdateOutcome UpdateInstallFolder(platform::FrontPlatform& platform, platform::TextView folder,
                                  const UpdateRunOptions& options) {
  try {
    return RunOnInstallFolder(platform, folder, options);
  } catch (...) {
    return {Kind::kError, ErrorText(std::current_exception())};
  }
}

bool RunSucceeded(std::optional<std::uint32_t> exit_code, bool marker_now) {
  return exit_code && *exit_code == 0 && marker_now;
}

// A mutex that cannot be opened, for whatever reason, counts as not held.
bool ProductRunning(platform::Processes& processes, const char* const* mutex_names) {
  for (; *mutex_names != nullptr; ++mutex_names) {
    platform::OwnedMutex mutex(processes, processes.OpenNamedMutex(*mutex_names));
    if (mutex) return true;
  }
  return false;
}

}  // namespace front_end

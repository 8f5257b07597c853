// The update run: the Next button of Form1.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "front_end/ConstValue.h"
#include "front_end/DirSel.h"
#include "front_end/DirSel_FolderAccess.h"
#include "front_end/DirSel_UpdateRun.h"
#include "front_end/EndDialog.h"
#include "front_end/PathDelimiters.h"

namespace front_end {
namespace {

// Runs the release it is given when the scope is left, on every way out.
template <class Release>
class OnExit {
 public:
  explicit OnExit(Release release) : release_(std::move(release)) {}
  ~OnExit() { release_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  Release release_;
};

std::string Code(std::uint32_t code) { return std::to_string(code); }

bool IsFile(platform::Files& files, platform::TextView path) {
  auto found = files.Find(path);
  return found && !found->IsDirectory();
}

// The patch module, looked for only beside the front end and loaded as a
// data file, so that none of its code runs.
std::optional<platform::ModuleHandle> LoadPatchModule(platform::FrontPlatform& platform) {
  auto path = FolderPart(platform.system.ModulePath(kModulePathCapacity)) + kPatchModuleName + kPatchModuleExtension;
  return platform.resources.LoadDataModule(path);
}

void WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                       std::span<const std::uint8_t> image) {
  auto file = platform.files.CreateAlways(path);
  if (!file) {
    throw platform::Exception("Cannot create file \"" + path + "\" (error " + Code(platform.files.LastError()) + ")");
  }
  bool written = platform.files.Write(*file, image);
  auto error = platform.files.LastError();
  platform.files.Close(*file);
  if (!written) throw platform::Exception("Cannot write file \"" + path + "\" (error " + Code(error) + ")");
}

// Opens the written file again with no write or delete sharing, so that
// nobody can change or replace it until the handle is closed, and checks that
// it holds the image byte for byte.
platform::FileHandle HoldWrittenProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                        std::span<const std::uint8_t> image) {
  auto file = platform.files.OpenForReading(path);
  if (!file) {
    throw platform::Exception("Cannot open file \"" + path + "\" (error " + Code(platform.files.LastError()) + ")");
  }
  std::vector<std::uint8_t> held(image.size() + 1);
  auto size = platform.files.Size(*file);
  auto read = platform.files.Read(*file, held);
  if (!size || !read || *size != image.size() || *read != image.size() ||
      !std::equal(image.begin(), image.end(), held.begin())) {
    platform.files.Close(*file);
    throw platform::Exception("The file \"" + path + "\" does not hold the patch program that was written");
  }
  return *file;
}

MarkerBefore LookAtMarker(platform::Files& files, const platform::Text& marker) {
  MarkerBefore before;
  before.present = IsFile(files, marker);
  if (before.present) before.identity = files.Identity(marker);
  return before;
}

// The patch program's outcome as far as the front end learns it.
struct PatchRun {
  std::optional<std::uint32_t> exit_code;
  MarkerBefore marker_before;
};

// Steps 6 to 12: the image from the patch module or from the front end
// itself, written out, started and waited for; everything acquired is
// released in reverse order on every way out.
PatchRun RunPatchProgram(platform::FrontPlatform& platform, const platform::Text& install_folder) {
  auto module = LoadPatchModule(platform);
  OnExit free_module([&] {
    if (module) platform.resources.Free(*module);
  });

  auto image = platform.resources.Lock(module.value_or(platform::ModuleHandle{}), kPatchResourceType,
                                       kPatchResourceName);
  if (!image) {
    throw platform::Exception(platform::Text("Resource ") + kPatchResourceName + " of type " + kPatchResourceType +
                              " not found (error " + Code(platform.resources.LastError()) + ")");
  }
  OnExit release_image([&] { platform.resources.Release(*image); });

  auto program_path = install_folder + kPatchProgramFileName;
  WritePatchProgram(platform, program_path, image->bytes);
  auto held = HoldWrittenProgram(platform, program_path, image->bytes);

  PatchRun run;
  run.marker_before = LookAtMarker(platform.files, install_folder + kSuccessMarkerName);

  platform::StartRequest request;
  request.application = program_path;
  request.creation_flags = platform::kCreateDefaultErrorMode;
  request.startup = platform.processes.OwnStartupInfo();
  auto started = platform.processes.Start(request);
  auto start_error = platform.processes.LastError();
  platform.files.Close(held);
  if (!started) throw platform::Exception(kExecErrorText + Code(start_error));
  OnExit close_thread([&] { platform.processes.Close(started->thread); });
  OnExit close_process([&] { platform.processes.Close(started->process); });

  while (platform.processes.Wait(started->process, 0) == platform::kWaitTimeout) {
    platform.ui.ProcessMessages();
  }
  run.exit_code = platform.processes.ExitCode(started->process);
  return run;
}

}  // namespace

bool RunSucceeded(std::optional<std::uint32_t> exit_code, const MarkerBefore& before,
                  std::optional<platform::FileIdentity> marker_now) {
  if (!exit_code || *exit_code != 0 || !marker_now) return false;
  if (!before.present) return true;
  return before.identity && *before.identity != *marker_now;
}

void TForm1::NextButtonClick() {
  auto& files = platform_.files;
  auto install_folder = IncludeTrailingDelimiter(DirEdit.GetText());
  DirEdit.SetText(install_folder);

  if (!platform::FolderExists(files, install_folder)) {
    Ui().MessageBox(kFolderMissingBefore + install_folder + kFolderMissingAfter);
    return;
  }
  if (!IsFile(files, install_folder + kProductExecutableName)) {
    Ui().MessageBox(kProductMissingText);
    return;
  }
  if (auto mutex = platform_.processes.OpenNamedMutex(kRunningProductMutexName)) {
    platform_.processes.Close(*mutex);
    Ui().MessageBox(kProductRunningText);
    return;
  }

  PrepareFolderAccess(platform_, install_folder);
  auto run = RunPatchProgram(platform_, install_folder);

  platform_.clock.Sleep(kPauseAfterPatchMilliseconds);
  files.Delete(install_folder + kPatchProgramFileName);

  auto marker = install_folder + kSuccessMarkerName;
  std::optional<platform::FileIdentity> marker_now;
  if (IsFile(files, marker)) marker_now = files.Identity(marker);
  bool success = RunSucceeded(run.exit_code, run.marker_before, marker_now);
  if (success) {
    files.Delete(marker);
    if (end_form_) end_form_->ShowModal();
  } else {
    Ui().MessageBox(kUpdateFailedText);
  }
  Close();
}

}  // namespace front_end

#include "front_end/DirSel_FolderAccess.h"

#include <map>
#include <utility>
#include <vector>

#include "front_end/ConstValue.h"
#include "front_end/Exception.h"
#include "front_end/MessageText.h"
#include "front_end/PathDelimiters.h"
#include "platform/cp932.h"

namespace front_end {
namespace {

platform::Text Quoted(platform::TextView text) {
  platform::Text quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// The record every hidden command starts with: the front end's own startup
// information with the window hidden and every position, size and title
// cleared. The standard handles and the reserved block stay as they were.
platform::StartupInfo HiddenStartupRecord(platform::Processes& processes) {
  platform::StartupInfo record = processes.OwnStartupInfo();
  record.cb = platform::kStartupInfoSize32;
  record.reserved = 0;
  record.desktop = 0;
  record.title = 0;
  record.x = record.y = 0;
  record.x_size = record.y_size = 0;
  record.x_count_chars = record.y_count_chars = 0;
  record.fill_attribute = 0;
  record.flags = platform::kStartfUseShowWindow;
  record.show_window = platform::kShowHide;
  return record;
}

// Every hidden command runs with the system folder as its current folder, so
// that a program the command processor looks for by name is the system's
// own, not one placed in the front end's folder or in the folder it was
// started from.
platform::OwnedProcess RunHidden(platform::FrontPlatform& platform, platform::StartRequest request) {
  request.creation_flags = platform::kCreateDefaultErrorMode;
  request.startup = HiddenStartupRecord(platform.processes);
  request.current_folder = platform.processes.SystemFolder();
  platform::OwnedProcess started(platform.processes, platform.processes.Start(request));
  if (!started) {
    throw Exception(
        FillIn(kExecErrorCommandFormat, {Code(platform.processes.LastError()), request.command_line.value_or("")}));
  }
  while (platform.processes.Wait(started.get().process, kCommandWaitMilliseconds) == platform::kWaitTimeout) {
    platform.messages.ProcessMessages();
  }
  return started;
}

// The answer file, made new for the first command to write into, so that
// the command never writes through a name that was there before; it is
// deleted on every way out (a failed deletion is ignored).
class AnswerFile {
 public:
  AnswerFile(platform::Files& files, platform::Text path) : files_(files), path_(std::move(path)) {
    CreateNewFile(files_, path_);
  }
  ~AnswerFile() { files_.Delete(path_); }
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  const platform::Text& path() const { return path_; }

 private:
  platform::Files& files_;
  platform::Text path_;
};

bool IsDriveRoot(platform::TextView install_folder) {
  auto argument = ExcludeTrailingDelimiter(install_folder);
  return argument.empty() || (argument.back() == ':' && platform::EndsInSingleByteChar(argument));
}

// The same work without the command processor, for texts it would rewrite:
// cacls started from the system folder, reading the answer line from a pipe
// instead of from the answer file.
platform::StartRequest CaclsWithoutCommandProcessor(platform::FrontPlatform& platform,
                                                    platform::TextView install_folder) {
  platform::StartRequest request;
  request.application = platform.processes.SystemFolder() + kCaclsProgramName;
  request.command_line = kCaclsArgumentsPrefix + ExcludeTrailingDelimiter(install_folder) + kCaclsArgumentsSuffix;
  request.standard_input = kAnswerLine;
  return request;
}

// Lists one folder after the other, depth first, without entering links.
class LinkSearch final : public platform::FolderVisitor {
 public:
  explicit LinkSearch(platform::Files& files) : files_(files) {}

  std::optional<platform::Text> Run(platform::TextView root) {
    pending_.emplace_back(root);
    while (!link_ && !pending_.empty()) {
      folder_ = std::move(pending_.back());
      pending_.pop_back();
      files_.ListFolder(folder_, *this);
    }
    if (link_) return link_;
    // A file with a name that the walk has not met has one outside the tree.
    for (const auto& [index, names] : names_) {
      if (names.found < names.links) return names.first_path;
    }
    return std::nullopt;
  }

  bool Visit(platform::TextView name, std::uint32_t attributes) override {
    platform::Text path = folder_ + '\\' + platform::Text(name);
    if ((attributes & platform::kAttributeReparsePoint) != 0) {
      link_ = std::move(path);
      return false;
    }
    if ((attributes & platform::kAttributeDirectory) != 0) {
      pending_.push_back(std::move(path));
      return true;
    }
    // Nearly every file has one name, which its count alone tells; only a
    // file of more names, or one whose count could not be had, is asked
    // for its identity, a far dearer question under Wine.
    if (auto links = files_.LinkCount(path); links && *links < 2) return true;
    auto identity = files_.Identity(path);
    if (identity && identity->links > 1) {
      Names& names = names_[{identity->volume, identity->index}];
      if (names.found++ == 0) names.first_path = std::move(path);
      names.links = identity->links;
    }
    return true;
  }

 private:
  struct Names {
    std::uint32_t links = 0;
    std::uint32_t found = 0;
    platform::Text first_path;
  };
  platform::Files& files_;
  std::vector<platform::Text> pending_;
  platform::Text folder_;
  std::optional<platform::Text> link_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Names> names_;  // files of several names, by volume and index
};

}  // namespace

platform::OwnedFile CreateNewFile(platform::Files& files, const platform::Text& path) {
  platform::OwnedFile file(files, files.CreateNew(path));
  if (!file) throw Exception(FillIn(kCannotCreateFileFormat, {path, Code(files.LastError())}));
  return file;
}

std::optional<platform::Text> FindLinkInTree(platform::Files& files, platform::TextView folder) {
  auto attributes = files.Attributes(folder);
  if (attributes && (*attributes & platform::kAttributeReparsePoint) != 0) return platform::Text(folder);
  return LinkSearch(files).Run(folder);
}

platform::Text AnswerCommand(platform::TextView answer_file) { return kEchoCommandPrefix + Quoted(answer_file); }

platform::Text CaclsCommand(platform::TextView install_folder, platform::TextView answer_file) {
  return kCaclsCommandPrefix + ExcludeTrailingDelimiter(install_folder) + kCaclsCommandMiddle + Quoted(answer_file);
}

bool CommandProcessorWouldRewrite(platform::TextView text) {
  return text.find_first_of("%!") != platform::TextView::npos;
}

std::uint32_t GetPlatformId(platform::FrontPlatform& platform) { return platform.system.PlatformId(); }

platform::OwnedProcess RunHiddenCommand(platform::FrontPlatform& platform, platform::TextView command_line) {
  platform::StartRequest request;
  // Named by its full path: a search would try the front end's folder first.
  request.application = platform.processes.SystemFolder() + kCommandProcessorProgramName;
  request.command_line = platform::Text(command_line);
  return RunHidden(platform, std::move(request));
}

namespace {

// Whether the folder's access list is opened at all.
bool FolderAccessOpened(platform::FrontPlatform& platform, platform::TextView install_folder) {
  if (GetPlatformId(platform) == platform::kPlatformWindows95Family) return false;
  if (!platform::FolderExists(platform.files, install_folder)) return false;
  // Full control of a whole drive for every user is more than the product
  // needs; its files there are updated by the elevated patch program anyway.
  return !IsDriveRoot(install_folder);
}

}  // namespace

std::optional<platform::Text> LinkInFolderToOpen(platform::FrontPlatform& platform, platform::TextView install_folder) {
  if (!FolderAccessOpened(platform, install_folder)) return std::nullopt;
  return FindLinkInTree(platform.files, ExcludeTrailingDelimiter(install_folder));
}

void PrepareFolderAccess(platform::FrontPlatform& platform, platform::TextView install_folder) {
  if (!FolderAccessOpened(platform, install_folder)) return;

  auto answer_file_path = FolderPart(platform::ModulePathText(platform.system, kModulePathCapacity)) + kAnswerFileName;
  if (CommandProcessorWouldRewrite(install_folder) || CommandProcessorWouldRewrite(answer_file_path)) {
    platform::OwnedProcess cacls = RunHidden(platform, CaclsWithoutCommandProcessor(platform, install_folder));
    return;
  }

  // On every way out the handles of the commands started are closed, and
  // then the answer file is deleted.
  AnswerFile answer_file(platform.files, answer_file_path);
  platform::OwnedProcess echo = RunHiddenCommand(platform, AnswerCommand(answer_file.path()));
  platform::OwnedProcess cacls = RunHiddenCommand(platform, CaclsCommand(install_folder, answer_file.path()));
  // Both have run: their handles go in the order the commands were started.
  echo.Reset();
  cacls.Reset();
}

}  // namespace front_end

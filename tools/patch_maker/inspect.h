#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/patch_maker/file_io.h"
#include "tools/patch_maker/payload_scan.h"

namespace patch_maker {

// Where a record's target lies: below the install folder (the patch
// program's own folder) or below the Windows folder.
enum class TargetRoot { kInstallFolder, kWindowsFolder };

struct TargetLocation {
  TargetRoot root = TargetRoot::kInstallFolder;
  std::string relative;  // code page 932, parts joined by backslashes
  bool judged = true;    // false when the folder cannot be placed on disk
};

// The target path as the patch program composes it, relative to its root.
TargetLocation LocateTarget(const ScannedRecord& record);

// The files of an install folder (and of a Windows folder) as they are now.
class InstallFiles {
 public:
  virtual ~InstallFiles() = default;
  virtual bool HasRoot(TargetRoot root) const = 0;
  // The file's bytes, or nothing when no file stands there.
  virtual std::optional<Bytes> Read(TargetRoot root, const std::string& relative) = 0;
};

// The folders on disk. Names are matched without regard to case, as the
// patch program's file system does.
class DiskInstallFiles : public InstallFiles {
 public:
  DiskInstallFiles(std::optional<std::filesystem::path> install, std::optional<std::filesystem::path> windows)
      : install_(std::move(install)), windows_(std::move(windows)) {}
  bool HasRoot(TargetRoot root) const override;
  std::optional<Bytes> Read(TargetRoot root, const std::string& relative) override;

 private:
  std::optional<std::filesystem::path> install_, windows_;
};

enum class Action {
  kApply,       // the record is applied
  kSkip,        // passed in skip mode, nothing written
  kStop,        // the run stops at this record with a message
  kEnd,         // a show-document record ends the run
  kNotReached,  // a record behind the one that stopped or ended the run
  kNotJudged,   // its target lies where the files were not given
};

const char* ActionName(Action action);

struct Verdict {
  Action action;
  std::string why;
};

// What the patch program would do with each record in the folders given,
// following the files each applied record would leave behind. One verdict per
// scanned record, and one more for the record at which a scan problem lies.
std::vector<Verdict> JudgeRecords(ByteView file, const PayloadScan& scan, InstallFiles& files);

// The resource in which a front end or a patch module carries the patch
// program file.
inline constexpr std::string_view kPatchResourceType = "PATCHDAT";
inline constexpr std::string_view kPatchResourceName = "PATCH";

struct Inspection {
  std::string text;
  bool sound = false;      // the payload follows the format
  bool run_stops = false;  // with install files: a record would stop the run there
};

// The listing of a bare payload, a patch program file, or the patch program
// file that a front end or patch module carries as its resource, and its
// verdicts when install files are given. A certificate table appended to the
// patch program file ends it, as it ends the patch program's walk.
Inspection InspectPayload(ByteView file, InstallFiles* files);

}  // namespace patch_maker

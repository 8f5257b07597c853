// The install folder, and the Windows folder when one is given, on disk, as
// the source of a dry run's files: what inspect --install reads. Names on
// disk are UTF-8; the run's paths are code page 932, and a path finds the
// entry whose name Windows would take for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/memory_files.h"

namespace patch_maker {

// The folders as the run's place names them. A path below a folder that is
// not given (or outside both) is unknown, and reaching one is noted.
class DiskFolders : public FileSource {
 public:
  DiskFolders(const RunPlace& place, std::filesystem::path install, std::optional<std::filesystem::path> windows);
  std::optional<SourceEntry> Look(std::string_view path) override;
  bool reached_unknown = false;

 private:
  struct Root {
    std::string key;  // platform::NameKey of the folder's path
    std::optional<std::filesystem::path> on_disk;
  };
  std::vector<Root> roots_;
};

}  // namespace patch_maker

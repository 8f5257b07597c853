// Where a dry run of the patch program believes it stands: its own path and
// the Windows folder, from which the engine composes every target path.
#pragma once

#include <string>

namespace patch_maker {

struct RunPlace {
  std::string module_path = "C:\\ZUZAROD\\TEGA18\\TEGA1830Patch.EXE";
  std::string windows_folder = "C:\\WINDOWS";
};

}  // namespace patch_maker

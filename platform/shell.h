// The shell's folder browser (SHBrowseForFolderA).
#pragma once

#include "platform/types.h"

namespace platform {

class Shell {
 public:
  virtual ~Shell() = default;
};

}  // namespace platform

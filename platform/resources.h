// Modules and resources (LoadLibraryExA as a data file, FindResourceA, LoadResource, SizeofResource, LockResource, FreeLibrary).
#pragma once

#include "platform/types.h"

namespace platform {

class Resources {
 public:
  virtual ~Resources() = default;
};

}  // namespace platform

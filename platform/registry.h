// The registry, through RegOpenKeyExA, RegQueryValueExA and RegCloseKey.
#pragma once

#include "platform/types.h"

namespace platform {

class Registry {
 public:
  virtual ~Registry() = default;
};

}  // namespace platform

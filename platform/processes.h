// Processes and the named mutex (GetStartupInfoA, CreateProcessA, WaitForSingleObject, CloseHandle, OpenMutexA).
#pragma once

#include "platform/types.h"

namespace platform {

class Processes {
 public:
  virtual ~Processes() = default;
};

}  // namespace platform

// The front end's windows, message boxes, exception display and message dispatch.
#pragma once

#include "platform/types.h"

namespace platform {

class FrontUi {
 public:
  virtual ~FrontUi() = default;
};

}  // namespace platform

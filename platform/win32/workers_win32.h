// Work on threads of the front end's own, over CreateThread.
#pragma once

#include "platform/workers.h"

namespace platform {

class Win32Workers : public Workers {
 public:
  // dwNumberOfProcessors of GetSystemInfo.
  std::uint32_t Count() override;
  WorkToken Start(Work& work) override;
  // Waits for the thread and closes its handle.
  void Join(WorkToken token) override;
};

}  // namespace platform

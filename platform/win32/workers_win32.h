// Work on threads of the front end's own, over CreateThread. A thread that
// has done its work waits for the next one instead of ending, since making
// a thread for every piece costs more than a piece's work under some
// systems; the threads end with the object.
#pragma once

#include <memory>
#include <vector>

#include "platform/workers.h"

namespace platform {

class Win32Workers : public Workers {
 public:
  Win32Workers();
  ~Win32Workers() override;
  Win32Workers(const Win32Workers&) = delete;
  Win32Workers& operator=(const Win32Workers&) = delete;

  // dwNumberOfProcessors of GetSystemInfo.
  std::uint32_t Count() override;
  // Hands `work` to a thread that has none, made when every thread has some.
  WorkToken Start(Work& work) override;
  // Waits until that thread has done the work.
  void Join(WorkToken token) override;

  struct Thread;

 private:
  std::vector<std::unique_ptr<Thread>> threads_;
};

}  // namespace platform

// Work that the front end hands to threads of its own: computations over
// memory that the caller keeps alive and leaves alone until it has joined
// the work. The work reaches no platform service and no window, so the
// window thread alone still does everything the user sees.
#pragma once

#include <cstdint>

namespace platform {

// One piece of work. Run must not throw: it keeps what went wrong in the
// work itself, for the caller to look at after the join.
class Work {
 public:
  virtual void Run() noexcept = 0;

 protected:
  ~Work() = default;
};

// What Start gave, for the one Join that ends it; 0: the work has run
// already.
using WorkToken = std::uintptr_t;

class Workers {
 public:
  virtual ~Workers() = default;
  // How many pieces of work can run at the same time: the processors, at
  // least 1.
  virtual std::uint32_t Count() = 0;
  // Starts `work` on a thread of its own, or, when no thread can be made,
  // runs it on the caller's thread before it returns.
  virtual WorkToken Start(Work& work) = 0;
  // Waits until the work that Start began has ended.
  virtual void Join(WorkToken token) = 0;
};

// Work run on the caller's thread, for the programs that do without
// threads.
class InlineWorkers final : public Workers {
 public:
  std::uint32_t Count() override { return 1; }
  WorkToken Start(Work& work) override {
    work.Run();
    return 0;
  }
  void Join(WorkToken) override {}
};

}  // namespace platform

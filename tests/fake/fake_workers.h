// Workers for tests: each piece of work runs only when it is joined, so
// that a caller that looks at the work's memory before the join, or hands
// that memory to new work first, sees it unfinished or spoilt. Nothing is
// recorded: the work reaches no platform service.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/workers.h"

namespace fake {

class FakeWorkers final : public platform::Workers {
 public:
  std::uint32_t count = 3;

  std::uint32_t Count() override { return count; }
  platform::WorkToken Start(platform::Work& work) override {
    pending_[++last_token_] = &work;
    ++started_;
    most_at_once_ = std::max(most_at_once_, pending_.size());
    return last_token_;
  }
  void Join(platform::WorkToken token) override {
    auto found = pending_.find(token);
    if (found == pending_.end()) {
      ++bad_joins_;
      return;
    }
    found->second->Run();
    pending_.erase(found);
  }

  std::size_t started() const { return started_; }
  std::size_t unjoined() const { return pending_.size(); }
  std::size_t most_at_once() const { return most_at_once_; }
  std::size_t bad_joins() const { return bad_joins_; }

 private:
  std::map<platform::WorkToken, platform::Work*> pending_;
  platform::WorkToken last_token_ = 0;
  std::size_t started_ = 0;
  std::size_t most_at_once_ = 0;
  std::size_t bad_joins_ = 0;
};

}  // namespace fake

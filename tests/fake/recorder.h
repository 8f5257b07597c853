// The journal that every fake platform service writes to, and the switch
// board that makes chosen calls fail.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

struct Call {
  std::string name;               // the operation, e.g. "Write", "MessageBox"
  std::vector<std::string> args;  // its arguments as byte strings (texts stay CP932)
  bool failed = false;            // true when the fake made it fail
};

class Recorder {
 public:
  // Every call of this name fails from now on.
  void FailAll(std::string name) { failing_names_.insert(std::move(name)); }
  // Only the n-th call (counting from 1) of this name fails.
  void FailNth(std::string name, std::size_t n) { failing_nth_.insert({std::move(name), n}); }
  // The n-th call overall (counting from 1, any name that can fail) fails.
  void FailCallNumber(std::size_t n) { failing_number_ = n; }
  // Called as every call begins, before it acts: the watcher sees the world
  // as a kill at that instant would leave it.
  void Watch(std::function<void()> watcher) { watcher_ = std::move(watcher); }
  void Heal() {
    failing_names_.clear();
    failing_nth_.clear();
    failing_number_.reset();
  }

  // Records a call that can fail and tells whether it must.
  bool Enter(std::string_view name, std::vector<std::string> args);
  // Records a call that cannot fail.
  void Note(std::string_view name, std::vector<std::string> args);

  const std::vector<Call>& calls() const { return calls_; }
  // The calls of the given names, in order.
  std::vector<Call> Only(std::initializer_list<std::string_view> names) const;
  std::size_t Count(std::string_view name) const;
  // How many calls so far could have failed.
  std::size_t failable_calls() const { return failable_calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
  std::set<std::string> failing_names_;
  std::set<std::pair<std::string, std::size_t>> failing_nth_;
  std::vector<std::pair<std::string, std::size_t>> seen_;
  std::optional<std::size_t> failing_number_;
  std::size_t failable_calls_ = 0;
  std::function<void()> watcher_;
};

}  // namespace fake

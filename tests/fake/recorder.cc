/*
 * Keeps one journal in call order and decides which calls fail. Enter counts a call and checks it
 * against the failure switches, while Note only journals; both run the watcher first, before the
 * call is recorded.
 */
#include "tests/fake/recorder.h"

#include <algorithm>

namespace fake {

bool Recorder::Enter(std::string_view name, std::vector<std::string> args) {
  if (watcher_) watcher_();
  // Heal and Clear leave this count and seen_ alone, so call numbers run on from the recorder's
  // creation.
  ++failable_calls_;
  std::size_t nth = 1;
  for (auto& [seen_name, count] : seen_) {
    if (seen_name == name) nth = ++count;
  }
  // A name already seen has nth of at least 2 by now, so 1 means a new name.
  if (nth == 1) seen_.emplace_back(std::string(name), 1);

  bool fail = failing_names_.count(std::string(name)) != 0 ||
              failing_nth_.count({std::string(name), nth}) != 0 ||
              (failing_number_ && *failing_number_ == failable_calls_);
  calls_.push_back(Call{std::string(name), std::move(args), fail});
  return fail;
}

void Recorder::Note(std::string_view name, std::vector<std::string> args) {
  if (watcher_) watcher_();
  calls_.push_back(Call{std::string(name), std::move(args), false});
}

std::vector<Call> Recorder::Only(std::initializer_list<std::string_view> names) const {
  std::vector<Call> picked;
  for (const auto& call : calls_) {
    if (std::find(names.begin(), names.end(), call.name) != names.end()) picked.push_back(call);
  }
  return picked;
}

std::size_t Recorder::Count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == name; }));
}

}  // namespace fake

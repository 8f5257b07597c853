// The maker's progress as one line on a terminal, rewritten in place.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tools/patch_maker/make_progress.h"

namespace patch_maker {

// Whether standard error is a terminal, where a progress line belongs; a
// log or a pipe gets none.
bool StandardErrorIsTerminal();

// The maker's progress as one line that is rewritten in place: how many
// records are made of all, then the check.
class ProgressLine : public MakeProgress {
 public:
  explicit ProgressLine(std::ostream& out) : out_(out) {}

  void Made(std::size_t made, std::size_t count) override;
  void Checking() override;
  // Blanks the line, so that what is written next starts on a clean one.
  void Clear();

 private:
  void Show(const std::string& text);

  std::ostream& out_;
  std::size_t shown_ = 0;
};

}  // namespace patch_maker

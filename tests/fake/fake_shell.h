#pragma once

#include "platform/shell.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeShell : public platform::Shell {
 public:
  explicit FakeShell(Recorder& recorder) : recorder_(recorder) {}

 private:
  [[maybe_unused]] Recorder& recorder_;
};

}  // namespace fake

#pragma once

#include "platform/processes.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeProcesses : public platform::Processes {
 public:
  explicit FakeProcesses(Recorder& recorder) : recorder_(recorder) {}

 private:
  [[maybe_unused]] Recorder& recorder_;
};

}  // namespace fake

#pragma once

#include "platform/resources.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeResources : public platform::Resources {
 public:
  explicit FakeResources(Recorder& recorder) : recorder_(recorder) {}

 private:
  [[maybe_unused]] Recorder& recorder_;
};

}  // namespace fake

#pragma once

#include "platform/registry.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeRegistry : public platform::Registry {
 public:
  explicit FakeRegistry(Recorder& recorder) : recorder_(recorder) {}

 private:
  [[maybe_unused]] Recorder& recorder_;
};

}  // namespace fake

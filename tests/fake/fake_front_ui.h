#pragma once

#include "platform/front_ui.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeFrontUi : public platform::FrontUi {
 public:
  explicit FakeFrontUi(Recorder& recorder) : recorder_(recorder) {}

 private:
  [[maybe_unused]] Recorder& recorder_;
};

}  // namespace fake

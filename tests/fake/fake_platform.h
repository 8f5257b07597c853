// All fake services of the patch program side over one recorder, for tests.
#pragma once

#include "tests/fake/fake_files.h"
#include "tests/fake/fake_system.h"
#include "tests/fake/recorder.h"

namespace fake {

struct FakePatchPlatform {
  Recorder recorder;
  FakeFiles files{recorder};
  FakeMemory memory{recorder};
  FakeClock clock{recorder};
  FakeSystem system{recorder};
  FakePatchUi ui{recorder};
};

}  // namespace fake

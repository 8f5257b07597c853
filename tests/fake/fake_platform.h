// All fake services of the patch program side over one recorder, for tests.
#pragma once

#include "platform/patch_platform.h"
#include "tests/fake/fake_files.h"
#include "tests/fake/fake_patch_ui.h"
#include "tests/fake/fake_system.h"
#include "tests/fake/recorder.h"

namespace fake {

struct FakePatchPlatform {
  Recorder recorder;
  FakeFiles files{recorder};
  FakeClock clock{recorder};
  FakeSystem system{recorder};
  FakePatchUi ui{recorder};
  platform::PatchPlatform View() { return {files, clock, system, ui}; }
};

}  // namespace fake

// All fake services of the front end side over one recorder, for tests: the
// platform services and the front end's windows (which also dispatch the
// pending messages).
#pragma once

#include "platform/front_platform.h"
#include "tests/fake/fake_access_grant.h"
#include "tests/fake/fake_files.h"
#include "tests/fake/fake_front_ui.h"
#include "tests/fake/fake_processes.h"
#include "tests/fake/fake_registry.h"
#include "tests/fake/fake_resources.h"
#include "tests/fake/fake_shell.h"
#include "tests/fake/fake_system.h"
#include "tests/fake/fake_workers.h"
#include "tests/fake/recorder.h"

namespace fake {

struct FakeFrontPlatform {
  Recorder recorder;
  FakeFiles files{recorder};
  FakeSystem system{recorder};
  FakeClock clock{recorder};
  FakeRegistry registry{recorder};
  FakeFrontUi ui{recorder};
  FakeShell shell{recorder};
  FakeProcesses processes{recorder};
  FakeResources resources{recorder};
  FakeRandom random{recorder};
  FakeWorkers workers;
  FakeAccessGrant grant{recorder, files};

  platform::FrontPlatform View() { return {files, system, clock, registry, shell, processes, resources, ui, random, workers, grant}; }
};

}  // namespace fake

// Every service the patch program reaches, passed by reference into its logic.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/patch_ui.h"
#include "platform/system.h"

namespace platform {

struct PatchPlatform {
  Files& files;
  Clock& clock;
  System& system;
  PatchUi& ui;
};

}  // namespace platform

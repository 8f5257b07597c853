// Every service the update front end reaches, passed by reference into its logic.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/front_ui.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace platform {

struct FrontPlatform {
  Files& files;
  System& system;
  Clock& clock;
  Registry& registry;
  FrontUi& ui;
  Shell& shell;
  Processes& processes;
  Resources& resources;
};

}  // namespace platform

// Every platform service the update front end reaches, passed by reference
// into its logic. Its windows are the front end's own (front_end/forms).
#pragma once

#include "platform/access_grant.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/workers.h"

namespace platform {

struct FrontPlatform {
  Files& files;
  System& system;
  Clock& clock;
  Registry& registry;
  Shell& shell;
  Processes& processes;
  Resources& resources;
  MessagePump& messages;
  RandomSource& random;
  Workers& workers;
  AccessGrant& grant;
};

}  // namespace platform

#pragma once

#include "native/platform/clock.h"
#include "native/platform/durable_file.h"
#include "native/platform/named_objects.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/user_settings_store.h"

namespace ferrowyn {

// What the runner's start-up and its recovery watcher work through. Each must outlive its use.
struct RecoveryPlatform {
  ProcessEnv& env = SystemProcessEnv();
  ProcessLauncher& launcher = SystemProcessLauncher();
  NamedObjects& named_objects = SystemNamedObjects();
  Clock& clock = SystemClock();
  UserSettingsStore& user_settings = SystemUserSettingsStore();
  DurableFile& files = SystemDurableFile();
};

}  // namespace ferrowyn

/*
 * Builds an in-memory platform for tests of proxy recovery and seeds it with a known process and
 * known user settings. The fakes are wired into one platform object that the code under test
 * receives, so a test arranges state through the fakes and reads the outcome from the same
 * objects. One helper puts the settings and files into the state a connected runner leaves, and
 * the query helpers then tell whether that state still stands or has been undone.
 */
#pragma once

#include <string>

#include "native/engine/system_proxy.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_durable_file.h"
#include "native/platform/fakes/fake_named_objects.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/platform/fakes/fake_user_settings_store.h"
#include "native/runner/recovery_platform.h"

namespace ferrowyn::testing {

// The runner's world in memory: its own process (id 4242, started at 9000), the user's proxy
// settings and the per-user folder.
class RecoveryFixture {
 public:
  static constexpr uint32_t kOwnId = 4242;
  static constexpr uint64_t kOwnCreationTime = 9000;
  static constexpr char kOwnPath[] = "/fake/bin/oarlight";
  static constexpr char kLocalAppData[] = "/fake/local";
  static constexpr char kConfigPath[] = "/fake/local/Ferrowyn/runtime/mihomo.yaml";

  RecoveryFixture() {
    env.SetExecutablePath(kOwnPath);
    env.SetProcessId(kOwnId);
    env.SetVariable("LOCALAPPDATA", kLocalAppData);
    auto self = launcher.AddProcess(kOwnId);
    self->SetCreationTime(OsResult<uint64_t>::Ok(kOwnCreationTime));
    self->SetImagePath(OsResult<std::string>::Ok(kOwnPath));
    // The user's proxy is switched off but has a server name, so a restore has to bring back both
    // values, not just clear the flag.
    settings.SeedDword(SystemProxy::kInternetSettingsKey, "ProxyEnable", 0);
    settings.SeedString(SystemProxy::kInternetSettingsKey, "ProxyServer", "user.example:3128");
  }

  // What a connected runner leaves behind: its journal, our proxy and its mihomo.yaml.
  void ConnectedRunnerLeftovers() {
    SystemProxy proxy(settings, files, env);
    ProxyResult applied = proxy.Apply(17997);
    // Ends the test program, since later checks would mean nothing without the applied proxy.
    if (!applied.ok) std::abort();
    files.SetFile(kConfigPath, "mixed-port: 17997\n");
  }
  bool JournalExists() {
    return files.Exists(SystemProxy(settings, files, env).ProxyJournalPath());
  }
  // Looks at the enable flag alone: it is seeded as 0, so 1 means that our proxy was applied.
  bool ProxyIsOurs() {
    return settings.ReadDword(SystemProxy::kInternetSettingsKey, "ProxyEnable") == 1u;
  }
  bool UserProxyBack() {
    return settings.ReadDword(SystemProxy::kInternetSettingsKey, "ProxyEnable") == 0u &&
           settings.ReadString(SystemProxy::kInternetSettingsKey, "ProxyServer") ==
               "user.example:3128";
  }

  FakeProcessEnv env;
  FakeProcessLauncher launcher;
  FakeNamedObjects named_objects;
  FakeClock clock;
  FakeUserSettingsStore settings;
  FakeDurableFile files;
  // Must stay below the fakes it is built from, because members are initialised in the order of
  // their declaration.
  RecoveryPlatform platform{env, launcher, named_objects, clock, settings, files};
};

}  // namespace ferrowyn::testing

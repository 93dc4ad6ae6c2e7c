#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "native/engine/system_proxy.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/linux/named_objects_linux.h"
#include "native/platform/linux/user_settings_store_linux.h"
#include "native/platform/process.h"
#include "native/platform/tests/proc_scan.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_processes.h"

namespace ferrowyn::testing {

// Folders of their own for one run of the real oarlight: the per-user folder, the emulated
// registry, the session's named objects and the known folders. The test sees the same objects
// and settings as the program.
class RunnerSandbox {
 public:
  RunnerSandbox()
      : named_objects_(folder_ / "xdg-runtime/ferrowyn"), settings_(folder_ / "registry") {
    env_.SetVariable("LOCALAPPDATA", LocalAppData());
    for (const char* name : {"xdg-runtime", "local", "registry", "program-files", "program-data"}) {
      std::filesystem::create_directories(folder_ / name);
    }
    std::filesystem::permissions(folder_ / "xdg-runtime", std::filesystem::perms::owner_all);
  }
  // Every program started here, and each it started in turn (the runner's watcher), has ended
  // before the folders go.
  ~RunnerSandbox() {
    TestProcesses left;
    for (uint32_t id : proc_scan::ProcessesWithEnvironment(RegistryEntry())) {
      left.AddById(SystemProcessLauncher(), id);
    }
    EXPECT_TRUE(left.WaitAll(10000)) << "a program of the test still runs";
  }

  std::string LocalAppData() const { return folder_ / "local"; }
  std::string RuntimeFolder() const { return folder_ / "local/Ferrowyn/runtime"; }
  std::string ConfigPath() const { return RuntimeFolder() + "/mihomo.yaml"; }
  std::string SessionFolder() const { return folder_ / "xdg-runtime/ferrowyn"; }
  const TempFolder& folder() const { return folder_; }

  std::vector<std::string> Environment() const {
    return {"LOCALAPPDATA=" + LocalAppData(),
            RegistryEntry(),
            "XDG_RUNTIME_DIR=" + (folder_ / "xdg-runtime"),
            "FERROWYN_PROGRAM_FILES=" + (folder_ / "program-files"),
            "FERROWYN_PROGRAM_DATA=" + (folder_ / "program-data"),
            "QT_QPA_PLATFORM=offscreen"};
  }

  // Starts the program with the sandbox's environment plus extra entries (an extra entry
  // replaces the sandbox's of the same name).
  std::unique_ptr<Process> Start(const std::string& program, std::vector<std::string> arguments,
                                 const std::vector<std::string>& extra_environment = {}) {
    ProcessStartOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    std::vector<std::string> environment;
    for (const std::string& entry : Environment()) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& extra : extra_environment) replaced |= extra.rfind(name, 0) == 0;
      if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    auto started = SystemProcessLauncher().StartWithEnvironment(options, environment);
    return started ? std::move(started).value() : nullptr;
  }

  // The exit code once the process has ended within timeout_ms; -1 when it still runs.
  static int ExitCodeWithin(Process& process, uint32_t timeout_ms) {
    if (!process.Wait(timeout_ms).ok()) return -1;
    auto code = process.ExitCode();
    return code ? static_cast<int>(*code) : -1;
  }

  SystemProxy Proxy() { return SystemProxy(settings_, SystemDurableFile(), env_); }
  std::optional<uint32_t> ProxyEnable() {
    return settings_.ReadDword(SystemProxy::kInternetSettingsKey, "ProxyEnable");
  }
  std::optional<std::string> ProxyServer() {
    return settings_.ReadString(SystemProxy::kInternetSettingsKey, "ProxyServer");
  }
  // The user's own proxy before anything of ours.
  void SeedUserProxy() {
    settings_.WriteDword(SystemProxy::kInternetSettingsKey, "ProxyEnable", 0);
    settings_.WriteString(SystemProxy::kInternetSettingsKey, "ProxyServer", "user.example:3128");
  }
  bool UserProxyBack() { return ProxyEnable() == 0u && ProxyServer() == "user.example:3128"; }
  bool JournalExists() { return SystemDurableFile().Exists(Proxy().ProxyJournalPath()); }

  LinuxNamedObjects& named_objects() { return named_objects_; }
  LinuxUserSettingsStore& settings() { return settings_; }

 private:
  // The environment entry that only this sandbox's programs carry.
  std::string RegistryEntry() const { return "FERROWYN_USER_REGISTRY=" + (folder_ / "registry"); }

  TempFolder folder_;
  FakeProcessEnv env_;
  LinuxNamedObjects named_objects_;
  LinuxUserSettingsStore settings_;
};

}  // namespace ferrowyn::testing

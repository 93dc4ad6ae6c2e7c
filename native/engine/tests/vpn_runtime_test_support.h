#pragma once

// A VpnRuntime over fakes: a temporary folder with a mihomo placeholder and its geo files, an
// in-memory file system and registry, scripted processes, network, probe and TUN service.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/engine/tests/native_path.h"
#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/engine/vpn_runtime.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_durable_file.h"
#include "native/platform/fakes/fake_https_client.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_local_network.h"
#include "native/platform/fakes/fake_pipe_client.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/platform/fakes/fake_secure_random.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/platform/fakes/fake_user_settings_store.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn::testing_support {

inline constexpr char kInternetSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr uint32_t kServicePid = 4343;

// The user's own proxy values before any connect.
inline constexpr char kUserProxyServer[] = "corp-proxy:8080";

inline EncodableValue ProfileArguments(const char* capture_mode = "systemProxy",
                                       const char* network = "tcp") {
  return EncodableValue(EncodableMap{{"address", "exit.example.net"},
                                     {"port", int32_t{443}},
                                     {"uuid", "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c"},
                                     {"sni", "www.example.com"},
                                     {"public_key", "PuBkEy"},
                                     {"short_id", "ab12"},
                                     {"network", network},
                                     {"routing_mode", "global"},
                                     {"capture_mode", capture_mode}});
}

// Lets a test hold a call on another thread at a known point.
class Gate {
 public:
  // Called by the held thread: reports arrival, then waits until opened.
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // False when the held thread has not arrived within the limit (the call it waits in ended
  // another way), so a failing test ends instead of hanging.
  bool WaitEntered(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// The TUN service as the pipe shows it: decodes each request, records it and answers with the
// reply scripted for its command (default: Connect and Status connected on port 7890,
// Disconnect done).
class FakeTunService {
 public:
  FakeTunService(FakePipeClient& pipes, FakeServiceManager& services) {
    services.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, kServicePid, 0});
    pipes.SetServerProcessId(OsResult<uint32_t>::Ok(kServicePid));
    TunReply connected;
    connected.state = static_cast<uint32_t>(TunReplyState::kConnected);
    connected.port = 7890;
    Answer(TunCommand::kConnect, connected);
    Answer(TunCommand::kStatus, connected);
    pipes.SetResponder([this](const std::vector<uint8_t>& written) {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::optional<TunRequest> request = DecodeTunRequest(written);
      if (!request) return std::vector<uint8_t>();
      requests_.push_back(*request);
      if (after_request_) after_request_(request->command);
      const TunReplyBytes bytes = EncodeTunReply(replies_[request->command]);
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    });
  }

  // Runs as each request arrives (with the service's lock held: it must not call back here).
  void AfterRequest(std::function<void(uint32_t command)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    after_request_ = std::move(hook);
  }

  void Answer(TunCommand command, const TunReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[static_cast<uint32_t>(command)] = reply;
  }
  void AnswerError(TunCommand command, uint32_t error, const std::string& message = "") {
    TunReply reply;
    reply.error = error;
    reply.state = static_cast<uint32_t>(TunReplyState::kError);
    std::copy(message.begin(), message.end(), reply.message.begin());
    Answer(command, reply);
  }
  void AnswerState(TunCommand command, uint32_t state, uint32_t port = 0) {
    TunReply reply;
    reply.state = state;
    reply.port = port;
    Answer(command, reply);
  }

  std::vector<uint32_t> commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> out;
    for (const TunRequest& request : requests_) out.push_back(request.command);
    return out;
  }
  std::vector<TunRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, TunReply> replies_;
  std::vector<TunRequest> requests_;
  std::function<void(uint32_t command)> after_request_;
};

// Members are public so that table-driven cases can arrange them.
class VpnRuntimeFixture : public ::testing::Test {
 public:
  VpnRuntimeFixture() {
    local_app_data_ = NativePath(root_ + "/local");
    user_bin_ = NativePath(local_app_data_ + "/Ferrowyn/bin");
    install_root_ = NativePath(root_ + "/pf/Ferrowyn");
    for (const std::string& folder : {user_bin_, install_root_}) {
      std::filesystem::create_directories(folder);
      for (const std::string& name :
           {ProgramFile("mihomo"), std::string("geoip.dat"), std::string("geosite.dat")}) {
        std::ofstream(folder + "/" + name) << "placeholder";
      }
    }
    env_.SetVariable("LOCALAPPDATA", local_app_data_);
    env_.SetExecutablePath(NativePath(root_ + "/exe/" + ProgramFile("oarlight")));
    known_folders_.SetProgramFiles(NativePath(root_ + "/pf"));
    known_folders_.SetProgramData(NativePath(root_ + "/pd"));
    store_.SeedDword(kInternetSettings, "ProxyEnable", 0);
    store_.SeedString(kInternetSettings, "ProxyServer", kUserProxyServer);
    clock_.SetNowMs(1'000'000);
    // Dry checks pass; a run opens its listener on the port of the connect.
    launcher_.SetStartHandler([this](const ProcessStartOptions& options, FakeProcessState& state) {
      for (const std::string& argument : options.arguments) {
        if (argument == "-t") {
          state.EndsWithin(0, dry_check_exit_code_);
          return OsStatus::Ok();
        }
      }
      mihomo_id_ = state.id();
      if (mihomo_listens_) network_.AddListener(state.id(), expected_port_);
      return OsStatus::Ok();
    });
  }

  ~VpnRuntimeFixture() override { runtime_.reset(); }

  VpnRuntime& Make(EngineRole role = EngineRole::kRunner) {
    VpnRuntimeSettings settings;
    settings.exit_probe = ExitProbeSettings{"probe.test", 443, ""};
    HttpsClient& https = https_client_ != nullptr ? *https_client_ : https_;
    runtime_ = std::make_unique<VpnRuntime>(
        role,
        VpnRuntimePlatform{services_, launcher_, network_, https, pipes_, clock_, files_, store_,
                           known_folders_, env_, random_},
        settings);
    return *runtime_;
  }

  std::string State() { return std::get<std::string>(runtime_->GetState().value); }

  std::string JournalPath() const {
    return NativePath(local_app_data_ + "/Ferrowyn/runtime/proxy.snapshot");
  }
  std::string UserConfigPath() const {
    return NativePath(local_app_data_ + "/Ferrowyn/runtime/mihomo.yaml");
  }

  std::optional<std::string> ProxyServer() {
    return store_.ReadString(kInternetSettings, "ProxyServer");
  }
  std::optional<uint32_t> ProxyEnable() {
    return store_.ReadDword(kInternetSettings, "ProxyEnable");
  }

  // The long-running mihomo of the last connect that started one; nullptr before.
  std::shared_ptr<FakeProcessState> Mihomo() {
    return mihomo_id_ == 0 ? nullptr : launcher_.process(mihomo_id_);
  }

  ferrowyn::testing::TempFolder folder_;
  const std::string root_ = NativePath(folder_.path());
  std::string local_app_data_;
  std::string user_bin_;
  std::string install_root_;
  uint16_t expected_port_ = kPreferredLocalPort;
  uint32_t dry_check_exit_code_ = 0;
  bool mihomo_listens_ = true;
  uint32_t mihomo_id_ = 0;

  FakeServiceManager services_;
  FakeProcessLauncher launcher_;
  FakeLocalNetwork network_;
  FakeHttpsClient https_;
  // Another HTTPS client for the engines that Make builds from now on (null: https_).
  HttpsClient* https_client_ = nullptr;
  FakePipeClient pipes_;
  FakeClock clock_;
  FakeDurableFile files_;
  FakeUserSettingsStore store_;
  FakeKnownFolders known_folders_;
  FakeProcessEnv env_;
  FakeSecureRandom random_;
  std::unique_ptr<VpnRuntime> runtime_;
};

}  // namespace ferrowyn::testing_support

// The runner's TUN mode end to end: ferrowyn_service installed into a temporary registry and
// install root, the runner's engine (installed there as oarlight) connecting through the pipe,
// the mihomo stand-in's adapter and route, the runner's proxy and the dev server's exit probe.
// Each test runs again inside a network namespace of its own, so the adapter, its route and the
// pipe's name never reach the machine's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "native/engine/proxy_journal_format.h"
#include "native/engine/system_proxy.h"
#include "native/engine/tun_protocol.h"
#include "native/engine/tun_reply.h"
#include "native/engine/tun_route_check.h"
#include "native/platform/pipe_client.h"
#include "native/platform/service_manager.h"
#include "native/platform/process.h"
#include "native/platform/tests/proc_scan.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_processes.h"
#include "native/platform/user_settings_store.h"
#include "native/platform/win_errors.h"
#include "native/service/tests/line_child.h"
#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn {
namespace {

namespace fs = std::filesystem;
using devserver_testing::DevServerProcess;
using testing::LineChild;
using testing::RunToEnd;

// Set in the copy of the test that runs inside the namespace.
constexpr char kInsideVariable[] = "FERROWYN_TUN_MODE_TEST_INSIDE";
constexpr char kInternetSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kUserProxy[] = "user-proxy.example:3128";
constexpr int kConnectTimeoutMs = 60000;

std::string WhyNamespacesAreUnavailable() {
  if (geteuid() != 0) return "needs root";
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "needs /dev/net/tun";
  if (RunToEnd({"unshare", "-n", "true"}, 10000) != 0) {
    return "cannot create a network namespace (unshare -n failed)";
  }
  return "";
}

using proc_scan::ProcessesNaming;

bool AdapterExists() {
  return RunToEnd({"ip", "link", "show", "Ferrowyn"}, 5000, /*quiet=*/true) == 0;
}

// Polls (real time) until the condition holds; false after timeout_ms.
template <typename Condition>
bool Eventually(Condition condition, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class TunModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inside_ = std::getenv(kInsideVariable) != nullptr;
    if (!inside_) {
      const std::string why = WhyNamespacesAreUnavailable();
      if (!why.empty()) GTEST_SKIP() << "TUN mode tests skipped: " << why;
      RunThisTestInANamespace();
      return;
    }
    ASSERT_EQ(RunToEnd({"ip", "link", "set", "lo", "up"}, 5000), 0);
    folder_ = std::make_unique<testing::TempFolder>();
    root_ = folder_->path();
    install_root_ = root_ + "/pf/Ferrowyn";
    fs::create_directories(install_root_);
    fs::create_directories(root_ + "/pd");
    fs::create_directories(root_ + "/lad");
    const fs::path standin(MIHOMO_STANDIN_PATH);
    fs::copy_file(FERROWYN_SERVICE_TEST_BUILD, install_root_ + "/ferrowyn_service");
    fs::copy_file(TUN_MODE_RUNNER, install_root_ + "/oarlight");
    fs::copy_file(standin, install_root_ + "/mihomo");
    // The programs' HTTPS requests (the exit probe) run in the helper beside them.
    fs::copy_file(HTTPS_GET_PROGRAM, install_root_ + "/ferrowyn_https_get");
    for (const char* data : {"geoip.dat", "geosite.dat"}) {
      fs::copy_file(standin.parent_path() / data, install_root_ + "/" + data);
    }
    // Every program started from here on (the service through the registry, too) sees these.
    setenv("FERROWYN_PROGRAM_FILES", (root_ + "/pf").c_str(), 1);
    setenv("FERROWYN_PROGRAM_DATA", (root_ + "/pd").c_str(), 1);
    setenv("FERROWYN_SCM_ROOT", (root_ + "/scm").c_str(), 1);
    setenv("FERROWYN_USER_REGISTRY", (root_ + "/registry").c_str(), 1);
    setenv("LOCALAPPDATA", (root_ + "/lad").c_str(), 1);
    unsetenv("FERROWYN_TUN_PIPE");  // the real pipe name: the namespace keeps it ours

    devserver_ = std::make_unique<DevServerProcess>();
    ASSERT_TRUE(devserver_->ok()) << devserver_->error();
    const std::string probe =
        "127.0.0.1:" + std::to_string(devserver_->probe_port()) + ":" + devserver_->ca_file();
    setenv("FERROWYN_TEST_EXIT_PROBE", probe.c_str(), 1);

    // The user's own proxy settings, which the runner must put back.
    ASSERT_TRUE(SystemUserSettingsStore().WriteDword(kInternetSettings, "ProxyEnable", 0));
    ASSERT_TRUE(
        SystemUserSettingsStore().WriteString(kInternetSettings, "ProxyServer", kUserProxy));

    ASSERT_EQ(ServiceProgram("--install"), 0);
    auto status = SystemServiceManager().QueryStatus("FerrowynTun");
    ASSERT_TRUE(status);
    ASSERT_EQ(status->state, ServiceState::kRunning);
    auto service = SystemProcessLauncher().Open(status->process_id);
    ASSERT_TRUE(service);
    service_ = std::move(service).value();
  }

  void TearDown() override {
    if (!inside_ || root_.empty()) return;
    runner_.reset();
    EXPECT_EQ(ServiceProgram("--remove"), 0);
    devserver_.reset();
    if (service_) processes_.Add(std::move(service_));
    // Whatever still runs from the test's folders (the service, its mihomo) ends before they go.
    for (uint32_t id : ProcessesNaming(root_)) processes_.AddById(SystemProcessLauncher(), id);
    EXPECT_TRUE(processes_.WaitAll(10000)) << "a process of the test outlived the service";
  }

  // The outer run: the same test binary, filtered to this test, inside `unshare -n`.
  void RunThisTestInANamespace() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    setenv(kInsideVariable, "1", 1);
    const int code =
        RunToEnd({"unshare", "-n", "--", self,
                  std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                 240000);
    unsetenv(kInsideVariable);
    EXPECT_EQ(code, 0) << "the run inside the network namespace failed (its output is above)";
  }

  int ServiceProgram(const std::string& tail) {
    return RunToEnd({install_root_ + "/ferrowyn_service", tail}, 60000);
  }

  void StartRunner() {
    runner_ = std::make_unique<LineChild>(std::vector<std::string>{install_root_ + "/oarlight"});
    ASSERT_TRUE(runner_->started());
  }

  std::string Runner(const std::string& command, int timeout_ms = 15000) {
    return runner_->Ask(command, timeout_ms);
  }

  // What this test binary, which is not InstallRoot's runner, gets from the pipe: the service
  // answers at once, without reading a request, with error 5 and its engine's state and port,
  // and closes the connection.
  TunReply ReplyToAnotherProgram() {
    std::unique_ptr<PipeConnection> connection;
    Eventually(
        [&] {
          auto opened = SystemPipeClient().Open(std::string(kTunPipeName), 1000);
          if (opened) connection = std::move(opened).value();
          return connection != nullptr;
        },
        5000);
    if (!connection) {
      ADD_FAILURE() << "the pipe never took us";
      return FailureTunReply(win::kFileNotFound);
    }
    TunReplyBytes bytes{};
    EXPECT_TRUE(connection->Read(bytes.data(), bytes.size(), 3000));
    uint8_t more = 0;
    EXPECT_EQ(connection->Read(&more, 1, 3000).error(), win::kBrokenPipe)
        << "the connection is closed after the refusal";
    const std::optional<TunReply> reply = DecodeTunReply(bytes);
    EXPECT_TRUE(reply);
    return reply.value_or(FailureTunReply(win::kInvalidData));
  }

  std::optional<std::string> UserProxyServer() {
    return SystemUserSettingsStore().ReadString(kInternetSettings, "ProxyServer");
  }
  std::optional<uint32_t> UserProxyEnable() {
    return SystemUserSettingsStore().ReadDword(kInternetSettings, "ProxyEnable");
  }
  bool UserProxyBack() { return UserProxyEnable() == 0u && UserProxyServer() == kUserProxy; }

  std::string ServiceConfigPath() const { return root_ + "/pd/FerrowynTun/runtime/mihomo.yaml"; }

  // Connects the runner and checks that the whole TUN set-up stands; gives the mixed port.
  uint32_t ConnectAndCheck() {
    const std::string connected = Runner("connect", kConnectTimeoutMs);
    EXPECT_EQ(connected, "ok");
    EXPECT_TRUE(AdapterExists());
    EXPECT_TRUE(CheckTunRoute()) << "the best route to 1.1.1.1 leaves through Ferrowyn";
    EXPECT_EQ(ProcessesNaming(ServiceConfigPath()).size(), 1u) << "the service's mihomo runs";

    const TunReply refused = ReplyToAnotherProgram();
    EXPECT_EQ(refused.error, win::kAccessDenied) << "only InstallRoot's runner is served";
    EXPECT_EQ(refused.state, static_cast<uint32_t>(TunReplyState::kConnected));
    EXPECT_NE(refused.port, 0u);
    EXPECT_EQ(UserProxyServer(), AppliedProxyString(refused.port))
        << "the runner's proxy points at the service's mixed port";
    EXPECT_EQ(UserProxyEnable(), 1u);
    EXPECT_EQ(Runner("state"), "connected") << "the refusal left the runner's session alone";
    return refused.port;
  }

  void ExpectAllTakenDown() {
    EXPECT_TRUE(Eventually([] { return !AdapterExists(); }, 5000)) << "the adapter is gone";
    EXPECT_FALSE(CheckTunRoute());
    EXPECT_TRUE(Eventually([this] { return ProcessesNaming(ServiceConfigPath()).empty(); }, 5000))
        << "the service's mihomo is gone";
  }

  bool inside_ = false;
  std::unique_ptr<testing::TempFolder> folder_;  // goes last, after every process
  testing::TestProcesses processes_;
  std::string root_;
  std::string install_root_;
  std::unique_ptr<Process> service_;
  std::unique_ptr<DevServerProcess> devserver_;
  std::unique_ptr<LineChild> runner_;
};

TEST_F(TunModeTest, ConnectRunsTheServicesAdapterAndDisconnectTakesItAllDown) {
  if (!inside_) return;
  StartRunner();
  ConnectAndCheck();
  EXPECT_EQ(Runner("health"), "true") << "the service still reports connected";

  // A second runner process, verified like the first, does not get the session.
  LineChild second({install_root_ + "/oarlight"});
  EXPECT_EQ(second.Ask("connect", kConnectTimeoutMs),
            "error tun_service_failed|TUN is owned by another client session.|170");
  EXPECT_EQ(second.Finish(10000), 0);
  EXPECT_EQ(Runner("state"), "connected");
  EXPECT_TRUE(AdapterExists());

  EXPECT_EQ(Runner("disconnect"), "ok");
  ExpectAllTakenDown();
  EXPECT_TRUE(UserProxyBack());
  EXPECT_EQ(Runner("state"), "idle");
  EXPECT_EQ(ReplyToAnotherProgram().state, static_cast<uint32_t>(TunReplyState::kIdle));

  EXPECT_EQ(ServiceProgram("--remove"), 0);
  EXPECT_EQ(SystemServiceManager().QueryStatus("FerrowynTun").error(), win::kServiceDoesNotExist);
  EXPECT_TRUE(service_->Wait(10000)) << "the service's process ends after it reported stopped";
  EXPECT_EQ(ServiceProgram("--remove"), 0) << "not installed";
}

TEST_F(TunModeTest, ASuspendReleasesTheSessionAndTheRunnerRestoresItsProxyAtItsNextPoll) {
  if (!inside_) return;
  StartRunner();
  ConnectAndCheck();

  ASSERT_TRUE(SystemServiceManager().ControlService("FerrowynTun", ServiceControl::kPowerEvent,
                                                    kPowerEventSuspend));
  ExpectAllTakenDown();
  // The runner polls the service at most every 2 s; its state follows and the proxy goes back.
  EXPECT_TRUE(Eventually([this] { return Runner("state") == "idle"; }, 10000));
  EXPECT_TRUE(UserProxyBack());

  // Waking up, the user connects again: the runner's leftover disconnect and its connect reach
  // the service back to back, the second while the service is still finishing the first.
  ConnectAndCheck();
}

TEST_F(TunModeTest, TheSessionOfARunnerThatEndedIsReleased) {
  if (!inside_) return;
  StartRunner();
  ConnectAndCheck();
  runner_->Kill();
  ExpectAllTakenDown();
  EXPECT_EQ(ReplyToAnotherProgram().state, static_cast<uint32_t>(TunReplyState::kIdle));
}

}  // namespace
}  // namespace ferrowyn

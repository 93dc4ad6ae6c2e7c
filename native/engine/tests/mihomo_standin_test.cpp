// The mihomo control, the exit probe and the dry check against the real stand-in and the dev
// server's HTTPS probe endpoint.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/engine/controller_secret.h"
#include "native/engine/exit_probe.h"
#include "native/engine/mihomo_config_check.h"
#include "native/engine/mihomo_config_writer.h"
#include "native/engine/mihomo_process_control.h"
#include "native/platform/clock.h"
#include "native/platform/local_network.h"
#include "native/platform/tests/free_loopback_port.h"
#include "native/platform/tests/proc_scan.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/win_errors.h"
#include "tools/provider-devserver/src/tls/test_certificates.h"
#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn {
namespace {

namespace fs = std::filesystem;
using devserver_testing::DevServerProcess;

using testing::TempFolder;

// The real clock, counting the engine's sleeps.
class CountingClock : public Clock {
 public:
  uint64_t NowMs() override { return SystemClock().NowMs(); }
  void SleepMs(uint64_t ms) override {
    ++sleeps;
    SystemClock().SleepMs(ms);
  }
  // Compared with kListenerPasses to tell a wait that used up its passes from one that ended
  // early.
  int sleeps = 0;
};

using proc_scan::ProcessAlive;
using proc_scan::ProcessesNaming;

// Polls every 20 ms until the process is gone. Liveness is tested before the deadline, so a
// process that ends during the last sleep still counts as ended in time.
bool EndsWithin(uint32_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (ProcessAlive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class MihomoStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = testing::FreeLoopbackPort();
    // Port 0 means that none was found. A fatal failure in SetUp makes gtest skip the test body,
    // so no test runs without a port.
    ASSERT_NE(port_, 0u);
    config_path_ = WriteConfig(port_);
  }

  void TearDown() override {
    unsetenv("FERROWYN_STANDIN_CHECK");
    unsetenv("FERROWYN_STANDIN_RUN");
  }

  std::string WriteConfig(uint16_t port) {
    ConnectionProfile profile;
    profile.address = "exit.example.net";
    profile.port = 443;
    profile.uuid = "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c";
    profile.network = "tcp";
    profile.sni = "www.example.com";
    profile.public_key = "PuBkEy";
    profile.fingerprint = "chrome";
    profile.routing_mode = vpn_channel::RoutingMode::kGlobal;
    std::string secret;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(CreateControllerSecret(secret));
    // The port is part of the folder name, so a test can write a second config for another port
    // without overwriting the first.
    const std::string folder = temp_.path() + "/runtime-" + std::to_string(port);
    const ConfigWriteResult written = WriteMihomoConfig(profile, folder, secret, port);
    EXPECT_TRUE(written.ok) << written.code;
    return written.path;
  }

  // Points the probe at the dev server on loopback and has it trust that server's own CA.
  static ExitProbeSettings ProbeSettings(const DevServerProcess& server) {
    return ExitProbeSettings{"127.0.0.1", static_cast<uint16_t>(server.probe_port()),
                             server.ca_file()};
  }

  TempFolder temp_;
  uint16_t port_ = 0;
  std::string config_path_;
  CountingClock clock_;
  // Declared after clock_, which it uses, so it is destroyed first and ends a mihomo that a failed
  // test left running.
  MihomoProcessControl control_{SystemProcessLauncher(), SystemLocalNetwork(), clock_};
};

TEST_F(MihomoStandinTest, DryCheckAcceptsTheWrittenConfig) {
  const RuntimeResult result = CheckMihomoConfig(MIHOMO_STANDIN_PATH, config_path_);
  EXPECT_TRUE(result.ok) << result.code << " " << result.details;
}

TEST_F(MihomoStandinTest, DryCheckRefusals) {
  struct Case {
    const char* name;
    const char* check_switch;  // nullptr: none
    const char* file_text;     // nullptr: the written config
    const char* details;
  };
  // A process killed by a signal is reported as 128 plus the signal number: SIGABRT is 6, which
  // gives 134. The broken file sets no switch, so there the refusal comes from the file's content.
  const std::vector<Case> cases = {
      {"stand-in says fail", "fail", nullptr, "1"},
      {"broken file", nullptr, "mixed-port: [\n", "1"},
      {"crash (SIGABRT)", "crash", nullptr, "134"},
  };
  for (const auto& c : cases) {
    std::string config = config_path_;
    if (c.file_text) {
      config = temp_.path() + "/broken.yaml";
      std::ofstream(config) << c.file_text;
    }
    if (c.check_switch) {
      setenv("FERROWYN_STANDIN_CHECK", c.check_switch, 1);
    } else {
      // Needed because the case before may have set the variable, and the broken file must be
      // judged without it.
      unsetenv("FERROWYN_STANDIN_CHECK");
    }
    const RuntimeResult result = CheckMihomoConfig(MIHOMO_STANDIN_PATH, config);
    EXPECT_EQ(result.code, "mihomo_config_invalid") << c.name;
    EXPECT_EQ(result.message, "Mihomo rejected the generated config.") << c.name;
    EXPECT_EQ(result.details, c.details) << c.name;
  }
}

TEST_F(MihomoStandinTest, HangingDryCheckIsKilledAfterTenSeconds) {
  setenv("FERROWYN_STANDIN_CHECK", "hang", 1);
  const auto before = std::chrono::steady_clock::now();
  const RuntimeResult result = CheckMihomoConfig(MIHOMO_STANDIN_PATH, config_path_);
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(result.code, "mihomo_config_check_timeout");
  EXPECT_EQ(result.message, "Mihomo config validation timed out.");
  EXPECT_EQ(result.details, "");
  // Half a second of slack below the ten-second limit. There is no upper bound, so a slow machine
  // does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(9500));
  // The config path lies in this test's own temp folder, so a process that names it can only come
  // from this test.
  EXPECT_TRUE(ProcessesNaming(config_path_).empty()) << "the checker was left running";
}

TEST_F(MihomoStandinTest, ProgramThatCannotBeRun) {
  const std::string folder_named_mihomo = temp_.path() + "/bin/mihomo";
  // A folder exists at the program's path but cannot be executed, which gives access denied; the
  // missing program below gives file not found.
  fs::create_directories(folder_named_mihomo);
  RuntimeResult result = CheckMihomoConfig(folder_named_mihomo, config_path_);
  EXPECT_EQ(result.code, "mihomo_config_check_failed");
  EXPECT_EQ(result.message, "Unable to validate Mihomo config.");
  EXPECT_EQ(result.details, std::to_string(win::kAccessDenied));

  result = control_.StartMihomo(temp_.path() + "/missing/mihomo", config_path_);
  EXPECT_EQ(result.code, "mihomo_start_failed");
  EXPECT_EQ(result.message, "Unable to start Mihomo for Windows VPN.");
  EXPECT_EQ(result.details, std::to_string(win::kFileNotFound));
  // A start that fails must also give up its job, not only report the error.
  EXPECT_FALSE(control_.has_job());
  EXPECT_EQ(control_.mihomo_pid(), 0u);
}

TEST_F(MihomoStandinTest, StartListenProbeStop) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();

  const RuntimeResult started = control_.StartMihomo(MIHOMO_STANDIN_PATH, config_path_);
  ASSERT_TRUE(started.ok) << started.code << " " << started.details;
  // Kept in a variable, because the control reports 0 once it has been stopped and the end of the
  // process is checked after that.
  const uint32_t pid = control_.mihomo_pid();
  EXPECT_TRUE(ProcessAlive(pid));
  EXPECT_TRUE(control_.WaitForListener(port_));
  EXPECT_TRUE(control_.IsListenerOpen(port_));

  std::unique_ptr<Process> handle = control_.OpenWaitHandle();
  ASSERT_NE(handle, nullptr);
  // A value the probe is not expected to give, so the 0 below shows that a successful probe writes
  // the status itself.
  uint32_t status = 99;
  EXPECT_TRUE(ProbeExit(port_, handle.get(), &status, SystemHttpsClient(), ProbeSettings(server)));
  EXPECT_EQ(status, 0u);

  control_.StopMihomo();
  EXPECT_FALSE(control_.has_job());
  EXPECT_EQ(control_.mihomo_pid(), 0u);
  // Also makes sure that the process, and with it the listener, is gone before the next probe
  // tries to connect.
  EXPECT_TRUE(EndsWithin(pid, std::chrono::milliseconds(3000)));
  // With mihomo gone its listener refuses the probe.
  EXPECT_FALSE(ProbeExit(port_, handle.get(), &status, SystemHttpsClient(), ProbeSettings(server)));
  EXPECT_EQ(status, win::kWinHttpCannotConnect);
}

TEST_F(MihomoStandinTest, ProbeWithMihomoGoneIsProcessAborted) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  const RuntimeResult started = control_.StartMihomo(MIHOMO_STANDIN_PATH, config_path_);
  ASSERT_TRUE(started.ok) << started.code << " " << started.details;
  ASSERT_TRUE(control_.WaitForListener(port_));

  // A second mihomo that has been stopped: a status code comes back through the first one's
  // listener, but the process the probe is told about has ended.
  const uint16_t other_port = testing::FreeLoopbackPort();
  ASSERT_NE(other_port, 0u);
  MihomoProcessControl other(SystemProcessLauncher(), SystemLocalNetwork(), clock_);
  const RuntimeResult other_started =
      other.StartMihomo(MIHOMO_STANDIN_PATH, WriteConfig(other_port));
  ASSERT_TRUE(other_started.ok) << other_started.code << " " << other_started.details;
  // Has to be taken before the stop: a control without a process returns null.
  std::unique_ptr<Process> ended = other.OpenWaitHandle();
  ASSERT_NE(ended, nullptr);
  other.StopMihomo();

  uint32_t status = 99;
  // In StartListenProbeStop the watched process has ended as well, but there the connection fails
  // and that error is reported. Here the request itself gets through, so the ended process decides
  // the result.
  EXPECT_FALSE(ProbeExit(port_, ended.get(), &status, SystemHttpsClient(), ProbeSettings(server)));
  EXPECT_EQ(status, win::kProcessAborted);
}

TEST_F(MihomoStandinTest, StalledExitTimesOutAfterThreeSeconds) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  // Must come before the start, because a child gets its copy of the environment when it is
  // created.
  setenv("FERROWYN_STANDIN_RUN", "stall", 1);
  const RuntimeResult started = control_.StartMihomo(MIHOMO_STANDIN_PATH, config_path_);
  ASSERT_TRUE(started.ok) << started.code << " " << started.details;
  ASSERT_TRUE(control_.WaitForListener(port_));
  std::unique_ptr<Process> handle = control_.OpenWaitHandle();
  uint32_t status = 99;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(ProbeExit(port_, handle.get(), &status, SystemHttpsClient(), ProbeSettings(server)));
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(status, win::kWinHttpTimeout);
  // Leaves half a second of slack below the three-second limit, and sets no upper bound.
  EXPECT_GE(waited, std::chrono::milliseconds(2500));
}

// An HTTPS origin on 127.0.0.1 that answers /generate_204 with the given status, signed by a
// throw-away CA written to `ca_file`.
class OddOrigin {
 public:
  OddOrigin(int status, const std::string& ca_file) {
    std::string error;
    certificates_ = devserver::MakeTestCertificates(error);
    // Leaves port_ at -1, which the test's check for a positive port turns into a failure.
    if (!certificates_) return;
    std::ofstream(ca_file) << certificates_->ca_pem;
    server_ = std::make_unique<httplib::SSLServer>(certificates_->server_cert.get(),
                                                   certificates_->server_key.get());
    server_->Get("/generate_204", [status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      // The redirect leads back to the same path, which would answer 302 again. The probe is
      // expected to judge this first answer and report it as invalid.
      if (status / 100 == 3) res.set_header("Location", "/generate_204?again");
    });
    // Binding here, before the thread starts, makes the port known to the constructor. The
    // listening call blocks until the server is stopped, so it needs a thread of its own.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits at most 500 x 10 ms, five seconds, until the server runs, so that the first probe does
    // not arrive too early.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~OddOrigin() {
    // Stop first, then join: the thread returns only once the server has been stopped. Both checks
    // also cover a constructor that returned early, with no server and no thread.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  std::optional<devserver::TestCertificates> certificates_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = -1;
};

TEST_F(MihomoStandinTest, ExitAnsweringOtherThan204IsAnInvalidResponse) {
  const RuntimeResult started = control_.StartMihomo(MIHOMO_STANDIN_PATH, config_path_);
  ASSERT_TRUE(started.ok) << started.code << " " << started.details;
  ASSERT_TRUE(control_.WaitForListener(port_));
  std::unique_ptr<Process> handle = control_.OpenWaitHandle();
  // One running mihomo serves both answers. Each origin makes its own CA, hence a separate CA file
  // for each.
  for (int answer : {200, 302}) {
    const std::string ca_file = temp_.path() + "/odd-ca-" + std::to_string(answer) + ".pem";
    OddOrigin origin(answer, ca_file);
    ASSERT_GT(origin.port(), 0);
    const ExitProbeSettings settings{"127.0.0.1", static_cast<uint16_t>(origin.port()), ca_file};
    uint32_t status = 99;
    EXPECT_FALSE(ProbeExit(port_, handle.get(), &status, SystemHttpsClient(), settings)) << answer;
    EXPECT_EQ(status, win::kWinHttpInvalidServerResponse) << answer;
  }
}

TEST_F(MihomoStandinTest, RunSwitches) {
  struct Case {
    const char* run_switch;
    const char* start_code;  // "" for a successful start
    const char* details;
    bool listener;
    bool gives_up_early;  // WaitForListener ends before its 25 passes
  };
  // The delays are chosen around two limits. 600 ms is beyond the 250 ms startup wait, so the
  // start succeeds, and both 600 and 700 ms are well within the 2.5 seconds of 25 passes, so the
  // wait ends early, once by death and once by success.
  const std::vector<Case> cases = {
      {"exit-now", "mihomo_exited", "1", false, false},
      {"no-listen", "", "", false, false},
      {"listen-any", "", "", false, false},
      {"no-listen,exit-after-ms:600", "", "", false, true},
      {"listen-after-ms:700", "", "", true, true},
  };
  for (const auto& c : cases) {
    setenv("FERROWYN_STANDIN_RUN", c.run_switch, 1);
    // A new clock for each case, so the count of sleeps starts at zero.
    CountingClock clock;
    MihomoProcessControl control(SystemProcessLauncher(), SystemLocalNetwork(), clock);
    const RuntimeResult started = control.StartMihomo(MIHOMO_STANDIN_PATH, config_path_);
    EXPECT_EQ(started.code, c.start_code) << c.run_switch;
    EXPECT_EQ(started.details, c.details) << c.run_switch;
    if (!started.ok) {
      EXPECT_EQ(started.message, "Mihomo exited immediately after startup.");
      EXPECT_FALSE(control.has_job());
      EXPECT_FALSE(control.has_process());
      EXPECT_EQ(control.mihomo_pid(), 0u);
      // Nothing is running after a failed start, so there is no listener to wait for and no
      // process to stop.
      continue;
    }
    const uint32_t pid = control.mihomo_pid();
    EXPECT_EQ(control.WaitForListener(port_), c.listener) << c.run_switch;
    if (c.gives_up_early) {
      EXPECT_LT(clock.sleeps, kListenerPasses) << c.run_switch;
    } else {
      // Using every pass shows that the wait gave up at its limit and did not take mihomo for
      // dead.
      EXPECT_EQ(clock.sleeps, kListenerPasses) << c.run_switch;
    }
    control.StopMihomo();
    EXPECT_TRUE(EndsWithin(pid, std::chrono::milliseconds(3000))) << c.run_switch;
  }
}

TEST_F(MihomoStandinTest, KillingTheOwnerEndsMihomo) {
  const std::string pid_file = temp_.path() + "/mihomo.pid";
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The first path is the file to run, the second its argv[0]; the holder then sees its three
    // arguments. The cast matters because a variadic call needs a terminator of pointer type.
    execl(MIHOMO_JOB_HOLDER_PATH, MIHOMO_JOB_HOLDER_PATH, MIHOMO_STANDIN_PATH, config_path_.c_str(),
          pid_file.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit ends the forked copy without running the exit handlers
    // it shares with the test program.
    _exit(127);
  }
  uint32_t mihomo_pid = 0;
  // Up to 250 x 20 ms, five seconds. The pid stays 0 while the file is absent, and the holder
  // renames a finished file into place, so half a number is never read.
  for (int i = 0; i < 250 && mihomo_pid == 0; ++i) {
    std::ifstream(pid_file) >> mihomo_pid;
    if (mihomo_pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(mihomo_pid, 0u) << "the holder did not start mihomo";
  ASSERT_TRUE(ProcessAlive(mihomo_pid));

  // SIGKILL cannot be caught, so no destructor runs in the holder and StopMihomo is never called
  // there. Mihomo's end must follow from the death of its owner alone.
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  int wait_status = 0;
  ASSERT_EQ(waitpid(holder, &wait_status, 0), holder);
  // Confirms that the holder was still alive when killed and had not already exited by itself.
  EXPECT_TRUE(WIFSIGNALED(wait_status));
  // Mihomo is a child of the holder and not of this test, so waitpid cannot be used for it and its
  // pid is polled instead.
  EXPECT_TRUE(EndsWithin(mihomo_pid, std::chrono::milliseconds(3000)))
      << "mihomo outlived the process that held its job";
}

}  // namespace
}  // namespace ferrowyn

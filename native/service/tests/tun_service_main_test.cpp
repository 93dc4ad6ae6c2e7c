/*
 * Runs the service main on a thread of its own against fake platform facilities and a real pipe,
 * while the test process plays both the service manager and the client. A typical test starts the
 * thread, waits for the running report, sends controls through the host and requests through the
 * pipe, and joins before it reads the reports. Where start-up is meant to fail, the service main
 * runs on the test's own thread, since it returns by itself. The last test leaves the service main
 * out and drives the pipe loop directly on a fake pipe.
 */
#include "native/service/tun_service_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/platform/fakes/fake_secure_dir.h"
#include "native/platform/fakes/fake_service_host.h"
#include "native/platform/pipe_client.h"
#include "native/platform/process_env.h"
#include "native/service/tests/fake_pipe_connection.h"
#include "native/service/tests/fake_tun_engine.h"
#include "native/service/tun_pipe_loop.h"
#include "native/service/tun_service_identity.h"

namespace ferrowyn {
namespace {

using testing::FakeTunEngine;

// The process id keeps test processes that run side by side apart, and the counter keeps the
// fixtures of one process apart: in process 4242 the first two names end in 4242.0 and 4242.1.
std::string UniquePipeName() {
  static int counter = 0;
  return "Ferrowyn.ServiceMainTest." + std::to_string(SystemProcessEnv().ProcessId()) + "." +
         std::to_string(counter++);
}

// The manager's side, which also looks for the pipe at the moment the service reports running,
// as a client that trusts that report would.
class PipeWatchingHost : public FakeServiceHost {
 public:
  explicit PipeWatchingHost(std::string pipe_name) : pipe_name_(std::move(pipe_name)) {}

  // Opens the pipe before passing the report on, so that a test which has seen the running report
  // can already read the result.
  OsStatus ReportStatus(const ServiceStatusReport& status) override {
    if (status.state == ServiceState::kRunning) {
      // The service's thread is here, not waiting for clients: a pipe that exists answers busy.
      auto opened = SystemPipeClient().Open(pipe_name_, 0);
      pipe_at_running_ = opened ? win::kSuccess : opened.error();
    }
    return FakeServiceHost::ReportStatus(status);
  }

  // How opening the pipe went when running was reported.
  std::optional<uint32_t> pipe_at_running() const { return pipe_at_running_; }

 private:
  const std::string pipe_name_;
  // Written on the service's thread and read on the test's. It stays empty until running is
  // reported, which tells no report from a failed open.
  std::atomic<std::optional<uint32_t>> pipe_at_running_;
};

// The service main on its own thread with fakes around it and the real pipe.
class TunServiceMainTest : public ::testing::Test {
 protected:
  // The two factories run later, when the service main calls them. The service gets a forwarding
  // wrapper to own and destroy, so the test can still inspect the engine behind it after the
  // service has ended.
  TunServiceMainTest()
      : folders_(known_folders_, env_),
        deps_{folders_,
              secure_dir_,
              launcher_,
              clock_,
              [this] { return CreatePipeServer(pipe_name_); },
              [this] { return std::make_unique<testing::ForwardingTunEngine>(*engine_); },
              [](TunEngine& engine) {
                // The check runs here on the calling thread and the future is ready on return, so
                // no health thread can outlive a test.
                std::promise<bool> done;
                done.set_value(engine.CheckHealth());
                return done.get_future();
              }} {
    // This test process is the client: it passes as InstallRoot's runner.
    launcher_.AddProcess(SystemProcessEnv().ProcessId())
        ->SetImagePath(OsResult<std::string>::Ok(
            InstalledProgramPath(folders_.GetInstallRoot(), kRunnerProgramName)));
  }

  // A failed ASSERT returns from a test with the service still running. Destroying a joinable
  // std::thread would terminate the process, and the service still uses this fixture's members, so
  // it is stopped and joined first.
  ~TunServiceMainTest() override {
    if (thread_.joinable()) {
      host_.SendControl(static_cast<uint32_t>(ServiceControl::kStop));
      thread_.join();
    }
  }

  void Start() {
    thread_ = std::thread([this] { TunServiceMain(host_, deps_); });
  }

  // Waits (real time) until the service has reported this state; false after 10 s.
  bool WaitForReport(ServiceState state) {
    for (int i = 0; i < 1000; ++i) {
      // Looks through the whole list, so a state the service has already left still counts.
      for (const auto& report : host_.reports()) {
        if (report.state == state) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ServiceStatusReport LastReport() { return host_.reports().back(); }

  // One exchange as the runner makes it; the pipe may briefly not exist between clients.
  TunReply Exchange(const TunRequest& request) {
    // Only the open is retried. Once connected, the request is sent a single time, so a retry
    // cannot make the engine connect twice.
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto connection = SystemPipeClient().Open(pipe_name_, 1000);
      if (!connection) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      const TunRequestBytes bytes = EncodeTunRequest(request);
      TunReplyBytes reply{};
      EXPECT_TRUE((*connection)->Write(bytes.data(), bytes.size(), 3000));
      EXPECT_TRUE((*connection)->Read(reply.data(), reply.size(), 3000));
      return *DecodeTunReply(reply);
    }
    ADD_FAILURE() << "the pipe never took us";
    return FailureTunReply(win::kFileNotFound);
  }

  static TunRequest ConnectRequest() {
    TunRequest request;
    request.command = static_cast<uint32_t>(TunCommand::kConnect);
    request.port = 443;
    for (auto* field : {request.address.data(), request.uuid.data(), request.sni.data(),
                        request.public_key.data(), request.fingerprint.data()}) {
      field[0] = 'x';
    }
    return request;
  }

  // Declaration order matters: folders_ is built from known_folders_ and env_, deps_ from the
  // members above it, and host_ from pipe_name_.
  std::string pipe_name_ = UniquePipeName();
  FakeKnownFolders known_folders_;
  FakeProcessEnv env_;
  ProgramFolders folders_;
  FakeSecureDir secure_dir_;
  FakeProcessLauncher launcher_;
  FakeClock clock_;
  std::unique_ptr<FakeTunEngine> engine_owner_ = std::make_unique<FakeTunEngine>();
  FakeTunEngine* engine_ = engine_owner_.get();  // outlives every service main
  TunServiceDeps deps_;
  PipeWatchingHost host_{pipe_name_};
  std::thread thread_;
};

TEST_F(TunServiceMainTest, RunsUntilStoppedAndReportsEachStep) {
  Start();
  ASSERT_TRUE(WaitForReport(ServiceState::kRunning));
  // The pipe exists when running is reported: busy where the server greets the clients it takes
  // (Linux), open at once where the system connects them to the waiting instance (Windows).
  ASSERT_TRUE(host_.pipe_at_running().has_value());
  EXPECT_NE(*host_.pipe_at_running(), win::kFileNotFound);
  // 0x45 is 0x40 + 0x04 + 0x01, in the Windows service API the bits for accepting power events,
  // shutdown and stop.
  EXPECT_EQ(host_.reports().front().controls_accepted, 0x45u);
  EXPECT_TRUE(secure_dir_.exists(folders_.GetServiceDataRoot()));
  EXPECT_EQ(Exchange(MakeTunRequest(TunCommand::kStatus)).error, 0u);

  EXPECT_EQ(host_.SendControl(static_cast<uint32_t>(ServiceControl::kStop)), 0u);
  // After the join the list of reports is final and includes the stopped one.
  thread_.join();
  const auto reports = host_.reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].state, ServiceState::kStopPending);
  EXPECT_EQ(reports[1].wait_hint_ms, 15000u);
  EXPECT_EQ(reports[1].controls_accepted, 0u);
  EXPECT_EQ(reports[2].state, ServiceState::kStopped);
  EXPECT_EQ(reports[2].win32_exit_code, 0u);
}

TEST_F(TunServiceMainTest, SuspendReleasesTheSessionAndTheNextStatusShowsIt) {
  Start();
  ASSERT_TRUE(WaitForReport(ServiceState::kRunning));
  TunReply connected = Exchange(ConnectRequest());
  ASSERT_EQ(connected.error, 0u);
  ASSERT_EQ(connected.state, static_cast<uint32_t>(TunReplyState::kConnected));

  // Other power events and interrogation change nothing.
  EXPECT_EQ(host_.SendControl(static_cast<uint32_t>(ServiceControl::kPowerEvent), 7), 0u);
  EXPECT_EQ(host_.SendControl(static_cast<uint32_t>(ServiceControl::kInterrogate)), 0u);
  EXPECT_EQ(Exchange(MakeTunRequest(TunCommand::kStatus)).state,
            static_cast<uint32_t>(TunReplyState::kConnected));

  EXPECT_EQ(host_.SendControl(static_cast<uint32_t>(ServiceControl::kPowerEvent),
                              kPowerEventSuspend),
            0u);
  TunReply status = Exchange(MakeTunRequest(TunCommand::kStatus));
  EXPECT_EQ(status.error, 0u) << "released: no owner is left to refuse us";
  // The owner was this same, still running process, which may ask for the status in any case, so
  // the idle state is what shows the release.
  EXPECT_EQ(status.state, static_cast<uint32_t>(TunReplyState::kIdle));
  EXPECT_GE(engine_->disconnect_count(), 1);
}

TEST_F(TunServiceMainTest, ControlsDuringAConnectAreNoticedAfterTheReply) {
  // Pair i belongs to connect i: entered tells the test that the engine is inside the connect,
  // proceed lets it go on. There are two pairs, so the test may make no third connect.
  std::promise<void> entered[2];
  std::promise<void> proceed[2];
  std::atomic<int> connects{0};
  engine_->during_connect = [&] {
    const int i = connects.fetch_add(1);
    entered[i].set_value();
    proceed[i].get_future().wait();
  };
  Start();
  ASSERT_TRUE(WaitForReport(ServiceState::kRunning));

  // A suspend while the first connect runs: the client still gets its connect's reply, and the
  // session is released before the next client.
  auto first = std::async(std::launch::async, [this] { return Exchange(ConnectRequest()); });
  entered[0].get_future().wait();
  // The connect is still held at this point, so the control has to return without waiting for the
  // service's thread. If it did wait, the test would hang here, because proceed is set afterwards.
  EXPECT_EQ(host_.SendControl(static_cast<uint32_t>(ServiceControl::kPowerEvent),
                              kPowerEventSuspend),
            0u);
  proceed[0].set_value();
  EXPECT_EQ(first.get().state, static_cast<uint32_t>(TunReplyState::kConnected));
  // The pipe loop handles the suspend before it waits for the next client, so this status already
  // finds the session released.
  EXPECT_EQ(Exchange(MakeTunRequest(TunCommand::kStatus)).state,
            static_cast<uint32_t>(TunReplyState::kIdle));

  // A stop while the second connect runs: its reply first, then the service stops by itself.
  auto second = std::async(std::launch::async, [this] { return Exchange(ConnectRequest()); });
  entered[1].get_future().wait();
  // The pipe loop looks at the stop request again once Serve has returned, which is why the reply
  // still goes out and no further client is needed to end the loop.
  EXPECT_EQ(host_.SendControl(static_cast<uint32_t>(ServiceControl::kStop)), 0u);
  proceed[1].set_value();
  const TunReply reply = second.get();
  EXPECT_EQ(reply.error, 0u);
  EXPECT_EQ(reply.state, static_cast<uint32_t>(TunReplyState::kConnected));
  thread_.join();
  const auto reports = host_.reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].state, ServiceState::kRunning);
  EXPECT_EQ(reports[1].state, ServiceState::kStopPending) << "one stop-pending report";
  EXPECT_EQ(reports[1].wait_hint_ms, 15000u);
  EXPECT_EQ(reports[2].state, ServiceState::kStopped);
  EXPECT_EQ(reports[2].win32_exit_code, 0u);
  // The pipe loop returns on a stop without releasing the session, so the idle state comes from
  // what follows the loop. Reading it needs the join above.
  EXPECT_EQ(engine_->state, "idle") << "the shutdown released the session";
}

TEST_F(TunServiceMainTest, AnUnsafeDataFolderStopsTheStartWithAccessDenied) {
  for (const std::string& path :
       {folders_.GetServiceDataRoot(), folders_.GetServiceRuntimeFolder()}) {
    // A new host and a new secure dir for each path keep the rounds apart: one report means one
    // from this round, and the first path's failure does not carry over to the second.
    FakeServiceHost host;
    FakeSecureDir secure_dir;
    secure_dir.AddFolder(folders_.GetServiceRuntimeFolder());
    secure_dir.FailWith(path, win::kAccessDenied);  // a link, or owned by an ordinary user
    TunServiceDeps deps = deps_;
    TunServiceDeps unsafe{folders_, secure_dir, launcher_, clock_, deps.create_pipe_server,
                          deps.make_engine, deps.start_health_check};
    TunServiceMain(host, unsafe);
    ASSERT_EQ(host.reports().size(), 1u) << path;
    EXPECT_EQ(host.reports()[0].state, ServiceState::kStopped);
    EXPECT_EQ(host.reports()[0].win32_exit_code, win::kAccessDenied);
  }
}

TEST_F(TunServiceMainTest, APipeHeldByAnotherServerStopsTheServiceWithItsError) {
  auto squatter = CreatePipeServer(pipe_name_);
  ASSERT_TRUE(squatter);
  // The instance has to stay alive while the service main runs, as it is what occupies the name.
  auto held = (*squatter)->CreateInstance();
  ASSERT_TRUE(held);
  TunServiceMain(host_, deps_);
  const auto reports = host_.reports();
  ASSERT_EQ(reports.size(), 1u) << "a service without its pipe never reports running";
  EXPECT_EQ(reports[0].state, ServiceState::kStopped);
  EXPECT_EQ(reports[0].win32_exit_code, win::kAccessDenied);
}

// A pipe whose first instance takes one client and whose later instances cannot be made.
class OneClientPipe : public PipeServer {
 public:
  class Instance : public PipeInstance {
   public:
    explicit Instance(std::unique_ptr<PipeServerConnection> client) : client_(std::move(client)) {}
    OsResult<std::unique_ptr<PipeServerConnection>> WaitForClient(uint32_t) override {
      // The loop takes a timeout as a reason to wait again on the same instance. An error other
      // than this or an aborted wait would make it drop the instance.
      if (!client_) return OsResult<std::unique_ptr<PipeServerConnection>>::Fail(win::kWaitTimeout);
      return OsResult<std::unique_ptr<PipeServerConnection>>::Ok(std::move(client_));
    }

   private:
    std::unique_ptr<PipeServerConnection> client_;
  };

  // The first instance is handed to the loop ready made, so this is reached on the second pass at
  // the earliest.
  OsResult<std::unique_ptr<PipeInstance>> CreateInstance() override {
    ++creations;
    return OsResult<std::unique_ptr<PipeInstance>>::Fail(win::kPipeBusy);
  }
  void Wake() override {}

  int creations = 0;
};

TEST(TunPipeLoop, AnInstanceThatCannotBeMadeOnALaterPassEndsTheLoopWithItsError) {
  FakeTunEngine engine;
  FakeProcessLauncher launcher;
  FakeClock clock;
  const std::string runner = "/opt/Ferrowyn/oarlight";
  launcher.AddProcess(100)->SetImagePath(OsResult<std::string>::Ok(runner));
  TunSessionSupervisor session({engine, launcher, clock,
                                [](TunEngine& e) {
                                  std::promise<bool> done;
                                  done.set_value(e.CheckHealth());
                                  return done.get_future();
                                },
                                runner});
  auto pipe = std::make_shared<OneClientPipe>();
  TunServiceSignals signals(pipe);
  auto client = std::make_unique<testing::FakePipeConnection>(
      100, MakeTunRequest(TunCommand::kStatus));
  auto first = std::make_unique<OneClientPipe::Instance>(std::move(client));
  // The first pass uses the given instance, serves its client and drops both. The second pass
  // finds no instance, calls CreateInstance once and returns its kPipeBusy. No stop is requested,
  // so that error is the one way out.
  EXPECT_EQ(RunTunPipeLoop(*pipe, std::move(first), signals, session), win::kPipeBusy);
  EXPECT_EQ(pipe->creations, 1) << "the loop ends at the first instance it cannot make";
}

}  // namespace
}  // namespace ferrowyn

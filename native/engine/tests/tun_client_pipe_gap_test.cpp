// The TUN client against the platform's real pipe, with a server that, like the service, closes
// its one instance after each client and makes the next one only later.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "native/engine/tests/watched_pipe_client.h"
#include "native/engine/tun_client.h"
#include "native/engine/tun_pipe_transfer.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/platform/pipe_server.h"
#include "native/platform/process_env.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

constexpr uint32_t kTransferMs = 5000;
// Only a bound for a broken test, never a measure: the steps below wait on each other.
constexpr auto kStepLimit = std::chrono::seconds(20);

// One-way flags the test's two threads wait on.
class Steps {
 public:
  void Mark(bool Steps::*step) {
    std::lock_guard lock(mutex_);
    this->*step = true;
    changed_.notify_all();
  }
  bool WaitFor(bool Steps::*step) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kStepLimit, [&] { return this->*step; });
  }

  bool first_instance_gone = false;
  bool missing_pipe_seen = false;
  bool next_instance_made = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Takes one client on `instance` (until `stop`), reads its request and answers `reply`.
bool ServeOne(PipeInstance& instance, const std::atomic<bool>& stop, const TunReply& reply) {
  std::unique_ptr<PipeServerConnection> client;
  while (!client && !stop) {
    auto waited = instance.WaitForClient(500);
    if (waited) client = std::move(waited).value();
  }
  if (!client) return false;
  TunRequestBytes request{};
  if (!TransferPipeMessage(*client, request.data(), request.size(), PipeDirection::kRead,
                           kTransferMs)) {
    return false;
  }
  TunReplyBytes bytes = EncodeTunReply(reply);
  return TransferPipeMessage(*client, bytes.data(), bytes.size(), PipeDirection::kWrite,
                             kTransferMs);
}

TEST(TunClientPipeGapTest, AClientArrivingBetweenTwoInstancesIsServedByTheNext) {
  static int run = 0;
  const uint32_t own_pid = SystemProcessEnv().ProcessId();
  const std::string name =
      "Ferrowyn.TunClientGapTest." + std::to_string(own_pid) + "." + std::to_string(run++);
  auto created = CreatePipeServer(name);
  ASSERT_TRUE(created);
  std::unique_ptr<PipeServer> server = std::move(created).value();
  auto first_instance = server->CreateInstance();
  ASSERT_TRUE(first_instance);

  FakeServiceManager services;
  services.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, own_pid, 0});
  Steps steps;
  // The next instance is made only once the client has found the name free; meanwhile the
  // client is held, so the gap is there for its first look whatever the machine's load.
  testing::WatchedPipeClient pipes(
      SystemPipeClient(),
      [&](const testing::WatchedPipeClient::Outcome& outcome) {
        if (outcome || outcome.error() != win::kFileNotFound || steps.missing_pipe_seen) return;
        steps.Mark(&Steps::missing_pipe_seen);
        EXPECT_TRUE(steps.WaitFor(&Steps::next_instance_made));
      },
      /*min_wait_ms=*/kTransferMs);
  FakeClock clock;
  TunClient client(pipes, services, clock, name);

  TunReply idle;
  TunReply connected;
  connected.state = static_cast<uint32_t>(TunReplyState::kConnected);
  connected.port = 7890;
  std::atomic<bool> stop{false};
  bool second_served = false;
  std::thread serving([&] {
    EXPECT_TRUE(ServeOne(**first_instance, stop, idle));
    first_instance = OsResult<std::unique_ptr<PipeInstance>>::Fail(win::kBrokenPipe);
    steps.Mark(&Steps::first_instance_gone);
    if (!steps.WaitFor(&Steps::missing_pipe_seen)) return;
    auto next = server->CreateInstance();
    steps.Mark(&Steps::next_instance_made);
    if (next) second_served = ServeOne(**next, stop, connected);
  });

  EXPECT_EQ(client.SendTunRequest(TunRequest(), kTransferMs), idle);
  ASSERT_TRUE(steps.WaitFor(&Steps::first_instance_gone));
  const TunReply reply = client.SendTunRequest(TunRequest(), kTransferMs);
  stop = true;
  server->Wake();
  serving.join();

  EXPECT_TRUE(steps.missing_pipe_seen) << "the client's first look fell into the gap";
  EXPECT_EQ(reply, connected) << "error " << reply.error;
  EXPECT_TRUE(second_served);
  EXPECT_LE(clock.NowMs(), kTunPipeWaitMs) << "the looking stayed within the pipe wait";
}

}  // namespace
}  // namespace ferrowyn

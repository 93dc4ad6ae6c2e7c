/*
 * Checks the real pipe server with the real client, both in this process. The fixture holds one
 * server for a fresh name; a test makes an instance from it, lets a client open from another
 * thread and takes that client with WaitForClient. The name can be opened only while an instance
 * exists, so creating the instance comes before any open that should succeed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "native/platform/pipe_client.h"
#include "native/platform/pipe_server.h"
#include "native/platform/process_env.h"

namespace ferrowyn {
namespace {

// The process id keeps test programs running at the same time apart, the counter keeps names
// within one program apart. The counter has no lock, so names are to be made on one thread.
std::string UniqueName() {
  static int counter = 0;
  return "Ferrowyn.PipeServerTest." + std::to_string(SystemProcessEnv().ProcessId()) + "." +
         std::to_string(counter++);
}

class PipeServerTest : public ::testing::Test {
 protected:
  // A failed assertion in SetUp makes gtest skip the test body, so the tests can use server_
  // without checking it.
  void SetUp() override {
    auto server = CreatePipeServer(name_);
    ASSERT_TRUE(server);
    server_ = std::move(server).value();
  }

  std::future<OsResult<std::unique_ptr<PipeConnection>>> OpenLater(uint32_t wait_ms) {
    // The async policy is needed: a deferred open would first run in get(), after WaitForClient
    // had already waited in vain.
    return std::async(std::launch::async,
                      [this, wait_ms] { return SystemPipeClient().Open(name_, wait_ms); });
  }

  std::string name_ = UniqueName();
  std::unique_ptr<PipeServer> server_;
};

TEST_F(PipeServerTest, ServesOneClientAtATimeWithAGapBetween) {
  auto instance = server_->CreateInstance();
  ASSERT_TRUE(instance);
  auto first = OpenLater(2000);
  auto served = (*instance)->WaitForClient(2000);
  ASSERT_TRUE(served);
  auto client = first.get();
  ASSERT_TRUE(client);
  EXPECT_EQ((*served)->ClientProcessId().value(), SystemProcessEnv().ProcessId());
  EXPECT_EQ((*client)->ServerProcessId().value(), SystemProcessEnv().ProcessId());

  const char request[4] = {'p', 'i', 'n', 'g'};
  char received[4] = {};
  ASSERT_TRUE((*client)->Write(request, 4, 1000));
  ASSERT_TRUE((*served)->Read(received, 4, 1000));
  EXPECT_EQ(std::string(received, 4), "ping");

  // The one instance is taken: a second caller is not greeted.
  EXPECT_EQ(SystemPipeClient().Open(name_, 100).error(), win::kPipeBusy);
  // A wait on an instance that already has its client fails at once with its own error, even with
  // a wait of 0.
  EXPECT_EQ((*instance)->WaitForClient(0).error(), win::kPipeConnected);

  // Client and instance gone, next not yet made: there is no pipe.
  served = OsResult<std::unique_ptr<PipeServerConnection>>::Fail(win::kBrokenPipe);
  // Assigning a failed result drops the pointer held before. The served connection is released
  // first, then the instance it came from.
  instance = OsResult<std::unique_ptr<PipeInstance>>::Fail(win::kBrokenPipe);
  EXPECT_EQ(SystemPipeClient().Open(name_, 100).error(), win::kFileNotFound);

  auto next = server_->CreateInstance();
  ASSERT_TRUE(next);
  auto second = OpenLater(2000);
  EXPECT_TRUE((*next)->WaitForClient(2000));
  EXPECT_TRUE(second.get());
}

TEST_F(PipeServerTest, OnlyTheFirstInstanceOfANameExists) {
  auto instance = server_->CreateInstance();
  ASSERT_TRUE(instance);
  // The limit of one instance holds within the same server object, and below also for a second
  // server object on the same name. Making that second server succeeds; only its instance is
  // refused.
  EXPECT_EQ(server_->CreateInstance().error(), win::kAccessDenied);
  auto other = CreatePipeServer(name_);
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)->CreateInstance().error(), win::kAccessDenied);
}

TEST_F(PipeServerTest, AWaitEndsInSlicesOrWhenWoken) {
  auto instance = server_->CreateInstance();
  ASSERT_TRUE(instance);
  EXPECT_EQ((*instance)->WaitForClient(20).error(), win::kWaitTimeout);

  auto waker = std::async(std::launch::async, [this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server_->Wake();
  });
  const auto started = std::chrono::steady_clock::now();
  // The wake comes after about 50 ms. Ending well below the 10 second wait, with the aborted
  // error, shows that the wake ended it and not the time limit.
  EXPECT_EQ((*instance)->WaitForClient(10000).error(), win::kOperationAborted);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  waker.get();
  EXPECT_EQ((*instance)->WaitForClient(0).error(), win::kWaitTimeout) << "the wake is used up";
}

}  // namespace
}  // namespace ferrowyn

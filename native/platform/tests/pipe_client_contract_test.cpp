#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "native/platform/pipe_client.h"
#include "native/platform/tests/test_pipe_server.h"

namespace ferrowyn {
namespace {

using testing::TestPipeServer;

// The wait of an open that must fail (busy, no pipe): the runner's own.
constexpr uint32_t kWaitMs = 100;
// The wait of an open that the server must take. Its greeting comes from a thread the test has
// just started, which a busy machine may not run for a while; a server that greets ends the wait
// at once.
constexpr uint32_t kTakenWithinMs = 5000;

bool ReadAll(int fd, void* data, size_t size) {
  return recv(fd, data, size, MSG_WAITALL) == static_cast<ssize_t>(size);
}

TEST(PipeClientContract, MissingPipeIsNotFound) {
  EXPECT_EQ(SystemPipeClient().Open(TestPipeServer::UniqueName(), kWaitMs).error(),
            win::kFileNotFound);
}

TEST(PipeClientContract, ServerThatDoesNotGreetIsBusy) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, /*greet=*/false, [](TestPipeServer& s, int) { s.WaitForStop(); });
  EXPECT_EQ(SystemPipeClient().Open(name, kWaitMs).error(), win::kPipeBusy);
}

TEST(PipeClientContract, SecondClientWhileTheFirstIsServedIsBusy) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer& s, int) { s.WaitForStop(); });
  auto first = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(SystemPipeClient().Open(name, kWaitMs).error(), win::kPipeBusy);
}

TEST(PipeClientContract, ServerDroppingTheClientBeforeGreetingIsBusy) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, false, [](TestPipeServer&, int) {});
  EXPECT_EQ(SystemPipeClient().Open(name, kWaitMs).error(), win::kPipeBusy);
}

TEST(PipeClientContract, ExchangesExactLengthsInPiecesAndNamesTheServer) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer&, int fd) {
    std::vector<uint8_t> request(880);
    if (!ReadAll(fd, request.data(), request.size())) {
      return;
    }
    // Echo the request's first 272 bytes back in two pieces with a pause between them.
    send(fd, request.data(), 100, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send(fd, request.data() + 100, 172, MSG_NOSIGNAL);
  });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(*connection.value()->ServerProcessId(), static_cast<uint32_t>(getpid()));

  std::vector<uint8_t> request(880);
  std::iota(request.begin(), request.end(), uint8_t{1});
  ASSERT_TRUE(connection.value()->Write(request.data(), request.size(), 1000).ok());
  std::vector<uint8_t> reply(272);
  ASSERT_TRUE(connection.value()->Read(reply.data(), reply.size(), 1000).ok());
  EXPECT_TRUE(std::equal(reply.begin(), reply.end(), request.begin()));
}

TEST(PipeClientContract, SilentServerTimesOutTheRead) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer& s, int) { s.WaitForStop(); });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok());
  std::array<uint8_t, 272> reply{};
  EXPECT_EQ(connection.value()->Read(reply.data(), reply.size(), 200).error(), win::kTimeout);
}

TEST(PipeClientContract, ServerThatDoesNotReadTimesOutTheWrite) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer& s, int) { s.WaitForStop(); });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok());
  std::vector<uint8_t> flood(16 * 1024 * 1024);  // far beyond any socket buffer
  EXPECT_EQ(connection.value()->Write(flood.data(), flood.size(), 200).error(), win::kTimeout);
}

TEST(PipeClientContract, ServerClosingEarlyBreaksThePipe) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer&, int fd) {
    const uint8_t partial[100] = {};
    send(fd, partial, sizeof partial, MSG_NOSIGNAL);
  });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok());
  std::array<uint8_t, 272> reply{};
  EXPECT_EQ(connection.value()->Read(reply.data(), reply.size(), 1000).error(),
            win::kBrokenPipe);
  std::array<uint8_t, 880> request{};
  EXPECT_EQ(connection.value()->Write(request.data(), request.size(), 1000).error(),
            win::kBrokenPipe);
}

}  // namespace
}  // namespace ferrowyn

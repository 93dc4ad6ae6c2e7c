/*
 * Runs the system pipe client against a pipe server living in the same process and fixes which
 * error each failure gives. Apart from the case with no pipe at all, a test makes a fresh name,
 * starts a TestPipeServer whose handler plays one behaviour, and then opens, reads or writes with
 * a bounded wait. The server is declared before the connection, so the connection is destroyed
 * first when a test ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "native/platform/pipe_client.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/test_pipe_server.h"

namespace ferrowyn {
namespace {

using testing::TestPipeServer;

// The wait of an open that must fail (busy, no pipe): the runner's own.
constexpr uint32_t kWaitMs = 100;
// The wait of an open that the server must take. The server is a thread the test has just
// started, which a busy machine may not run for a while; a server that takes the client ends the
// wait at once.
constexpr uint32_t kTakenWithinMs = 5000;

TEST(PipeClientContract, MissingPipeIsNotFound) {
  EXPECT_EQ(SystemPipeClient().Open(TestPipeServer::UniqueName(), kWaitMs).error(),
            win::kFileNotFound);
}

TEST(PipeClientContract, ServerThatDoesNotTakeTheClientIsBusy) {
  const std::string name = TestPipeServer::UniqueName();
  // The pipe exists here but no client is taken. The same wait as for a missing pipe must
  // therefore give busy, not not-found.
  TestPipeServer server(name, /*take_clients=*/false,
                        [](TestPipeServer& s, TestPipeServer::Stream&) { s.WaitForStop(); });
  EXPECT_EQ(SystemPipeClient().Open(name, kWaitMs).error(), win::kPipeBusy);
}

TEST(PipeClientContract, SecondClientWhileTheFirstIsServedIsBusy) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true,
                        [](TestPipeServer& s, TestPipeServer::Stream&) { s.WaitForStop(); });
  // The result has to stay in a named variable: as a temporary it would close the connection at
  // the end of the statement and leave the server free for the second open.
  auto first = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(SystemPipeClient().Open(name, kWaitMs).error(), win::kPipeBusy);
}

TEST(PipeClientContract, ServerDroppingTheClientBeforeTakingItIsBusy) {
  const std::string name = TestPipeServer::UniqueName();
  // Unlike the handlers that wait for the stop, this one returns at once. The client must still
  // report busy, not a broken pipe, because it was never taken.
  TestPipeServer server(name, false, [](TestPipeServer&, TestPipeServer::Stream&) {});
  EXPECT_EQ(SystemPipeClient().Open(name, kWaitMs).error(), win::kPipeBusy);
}

TEST(PipeClientContract, ExchangesExactLengthsInPiecesAndNamesTheServer) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer&, TestPipeServer::Stream& stream) {
    std::vector<uint8_t> request(880);
    // A short request ends the handler without a reply, so a client that writes too little shows
    // up as a failed read below.
    if (!stream.ReadExactly(request.data(), request.size())) {
      return;
    }
    // Echo the request's first 272 bytes back in two pieces with a pause between them.
    stream.Send(request.data(), 100);
    // The pause lets the first 100 bytes arrive alone. The client's single read of 272 must keep
    // going after that short piece until the other 172 are in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stream.Send(request.data() + 100, 172);
  });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok()) << connection.error();
  // The server is a thread of this test, so the process at the other end of the pipe is the test
  // itself.
  EXPECT_EQ(*connection.value()->ServerProcessId(), SystemProcessEnv().ProcessId());

  std::vector<uint8_t> request(880);
  // The bytes count 1, 2, ... 255, 0, 1 and so on, wrapping at 256. The second piece starts with
  // 101, so a lost, repeated or swapped piece changes the comparison.
  std::iota(request.begin(), request.end(), uint8_t{1});
  ASSERT_TRUE(connection.value()->Write(request.data(), request.size(), 1000).ok());
  std::vector<uint8_t> reply(272);
  ASSERT_TRUE(connection.value()->Read(reply.data(), reply.size(), 1000).ok());
  // Only the reply's 272 bytes are compared, the part of the 880 that the server echoes.
  EXPECT_TRUE(std::equal(reply.begin(), reply.end(), request.begin()));
}

TEST(PipeClientContract, SilentServerTimesOutTheRead) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true,
                        [](TestPipeServer& s, TestPipeServer::Stream&) { s.WaitForStop(); });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok());
  std::array<uint8_t, 272> reply{};
  // The handler keeps its end open while it waits for the stop, so the read has to end by its own
  // 200 ms limit and not by a broken pipe.
  EXPECT_EQ(connection.value()->Read(reply.data(), reply.size(), 200).error(), win::kTimeout);
}

TEST(PipeClientContract, ServerThatDoesNotReadTimesOutTheWrite) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true,
                        [](TestPipeServer& s, TestPipeServer::Stream&) { s.WaitForStop(); });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok());
  // A write that fits the pipe's buffer could succeed with nobody reading. The 16 MiB make sure
  // that part of it is still pending when the limit is reached.
  std::vector<uint8_t> flood(16 * 1024 * 1024);  // far beyond any pipe buffer
  EXPECT_EQ(connection.value()->Write(flood.data(), flood.size(), 200).error(), win::kTimeout);
}

TEST(PipeClientContract, ServerClosingEarlyBreaksThePipe) {
  const std::string name = TestPipeServer::UniqueName();
  TestPipeServer server(name, true, [](TestPipeServer&, TestPipeServer::Stream& stream) {
    const uint8_t partial[100] = {};
    stream.Send(partial, sizeof partial);
  });
  auto connection = SystemPipeClient().Open(name, kTakenWithinMs);
  ASSERT_TRUE(connection.ok());
  std::array<uint8_t, 272> reply{};
  // The server sends 100 of the 272 bytes and hangs up. The partial data must not count as
  // success, and the error must be the hang-up, not the timeout.
  EXPECT_EQ(connection.value()->Read(reply.data(), reply.size(), 1000).error(), win::kBrokenPipe);
  std::array<uint8_t, 880> request{};
  // The connection stays broken after the failed read: a write on it reports the same error.
  EXPECT_EQ(connection.value()->Write(request.data(), request.size(), 1000).error(),
            win::kBrokenPipe);
}

}  // namespace
}  // namespace ferrowyn

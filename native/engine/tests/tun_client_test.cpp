/*
 * Runs TunClient through request and reply exchanges over a fake pipe, service manager and clock.
 * An exchange asks for the service's status, opens the pipe, compares the server's process id with
 * the service's, then writes the request and reads the reply. The tests break one of these steps
 * at a time and check which error the reply carries and whether the pipe was touched. Most share a
 * fixture whose fakes start in a working state; those that loop over cases build fresh fakes, so
 * counts of opens belong to one case. The last test calls the transfer function directly.
 */
#include "native/engine/tun_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "native/engine/tests/watched_pipe_client.h"
#include "native/engine/tun_pipe_transfer.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_pipe_client.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

// Given to both the running service and the pipe's server, since the client only talks when the
// two match. Tests break the match by adding to it.
constexpr uint32_t kServicePid = 4242;

// The fake pipe deals in vectors, while the encoder returns a fixed-size array.
std::vector<uint8_t> Bytes(const TunReply& reply) {
  const TunReplyBytes bytes = EncodeTunReply(reply);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class TunClientTest : public ::testing::Test {
 protected:
  // Sets up an exchange that succeeds, so a test has to arrange only the one thing it wants to go
  // wrong.
  TunClientTest() {
    services_.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, kServicePid, 0});
    pipes_.SetServerProcessId(OsResult<uint32_t>::Ok(kServicePid));
    AnswerWith(ConnectedReply());
  }

  // The port must not be zero here: a connected reply without one fails the client's checks and
  // would come back as kInvalidData.
  static TunReply ConnectedReply() {
    TunReply reply;
    reply.state = static_cast<uint32_t>(TunReplyState::kConnected);
    reply.port = 7890;
    return reply;
  }

  void AnswerWith(const TunReply& reply) { AnswerWithBytes(Bytes(reply)); }
  // The responder keeps its own copy of the bytes, so it can answer after this call has returned.
  // A write of any size but a whole request gets an empty answer, which the client reports as a
  // time-out.
  void AnswerWithBytes(std::vector<uint8_t> bytes) {
    pipes_.SetResponder([bytes](const std::vector<uint8_t>& written) {
      return written.size() == kTunRequestSize ? bytes : std::vector<uint8_t>();
    });
  }

  // With 200 ms a tenth would be only 20 ms, so the looking for a pipe lasts the minimum of 100
  // ms.
  TunReply Send(const TunRequest& request = TunRequest()) {
    return client_.SendTunRequest(request, 200);
  }

  // Compares the whole record first, then the fixed parts against plain values, so that a mistake
  // in FailureTunReply cannot vouch for itself.
  static void ExpectFailure(const TunReply& reply, uint32_t error) {
    EXPECT_EQ(reply, FailureTunReply(error));
    EXPECT_EQ(reply.magic, kTunMagic);
    EXPECT_EQ(reply.state, 3u);
    EXPECT_EQ(reply.port, 0u);
  }

  FakePipeClient pipes_;
  FakeServiceManager services_;
  FakeClock clock_;
  // Declared after the three fakes because members are constructed in that order and destroyed in
  // reverse: the fakes exist before the client gets them and outlast it.
  TunClient client_{pipes_, services_, clock_};
};

TEST_F(TunClientTest, ExchangeSendsTheEncodedRequestAndReturnsTheReply) {
  TunRequest request = MakeTunRequest(TunCommand::kDisconnect);
  EXPECT_EQ(Send(request), ConnectedReply());
  const TunRequestBytes expected = EncodeTunRequest(request);
  EXPECT_EQ(pipes_.last_written(), std::vector<uint8_t>(expected.begin(), expected.end()));
  ASSERT_EQ(pipes_.opens().size(), 1u);
  // The pipe's name and the 100 ms wait are written out rather than taken from constants, so a
  // change to either fails here.
  EXPECT_EQ(pipes_.opens()[0].first, "Ferrowyn.Tun.v1");
  EXPECT_EQ(pipes_.opens()[0].second, 100u);
  EXPECT_EQ(pipes_.open_connections(), 0);
}

TEST_F(TunClientTest, ServiceErrorsAndMessagesPassThroughUnchanged) {
  TunReply busy;
  busy.error = 170;
  // State 2 is accepted only with a port from 1 to 65535, hence the port on the next line although
  // the reply carries an error.
  busy.state = 2;
  busy.port = 7890;
  const char text[] = "TUN is owned by another client session.";
  // Leaves out the literal's own NUL; the terminator is the one already in the fresh reply's
  // message.
  std::memcpy(busy.message.data(), text, sizeof text - 1);
  busy.message[200] = 0x7e;  // bytes after the NUL are the service's business
  AnswerWith(busy);
  EXPECT_EQ(Send(), busy);
}

// Only the running state lets the client go on. The pending rows keep the right process id, which
// shows that the state decides and not the id, and a refused status query counts as not running
// too.
TEST_F(TunClientTest, ServiceThatIsNotRunningNeverTouchesThePipe) {
  struct Case {
    const char* name;
    void (*arrange)(FakeServiceManager&);
  };
  const Case cases[] = {
      {"not installed", [](FakeServiceManager& s) { s.Remove("FerrowynTun"); }},
      {"stopped",
       [](FakeServiceManager& s) {
         s.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopped, 0, 0});
       }},
      {"start pending",
       [](FakeServiceManager& s) {
         s.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStartPending, kServicePid, 0});
       }},
      {"stop pending",
       [](FakeServiceManager& s) {
         s.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopPending, kServicePid, 0});
       }},
      {"query refused",
       [](FakeServiceManager& s) { s.FailQueriesWith("FerrowynTun", win::kAccessDenied); }},
  };
  // Fresh fakes for each row, so an empty list of opens speaks for that row alone.
  for (const auto& c : cases) {
    FakePipeClient pipes;
    FakeServiceManager services;
    services.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, kServicePid, 0});
    c.arrange(services);
    FakeClock clock;
    TunClient client(pipes, services, clock);
    ExpectFailure(client.SendTunRequest(TunRequest(), 200), win::kServiceNotActive);
    EXPECT_TRUE(pipes.opens().empty()) << c.name;
  }
}

// An unreachable manager passes its own error on, unlike a refused query of the one service, which
// becomes kServiceNotActive.
TEST_F(TunClientTest, ManagerThatCannotBeReachedReportsItsError) {
  services_.FailManagerWith(win::kFailedServiceControllerConnect);
  ExpectFailure(Send(), win::kFailedServiceControllerConnect);
  EXPECT_TRUE(pipes_.opens().empty());
}

TEST_F(TunClientTest, PipeOpenErrorsAreReported) {
  for (uint32_t error : {win::kFileNotFound, win::kPipeBusy, win::kAccessDenied}) {
    pipes_.FailOpensWith(error);
    ExpectFailure(Send(), error);
  }
  // Only an absent or taken instance is looked for again.
  pipes_.FailOpensWith(win::kAccessDenied);
  // The list of opens keeps growing over the loop above, so only the difference shows that access
  // denied was tried once.
  const size_t before = pipes_.opens().size();
  ExpectFailure(Send(), win::kAccessDenied);
  EXPECT_EQ(pipes_.opens().size(), before + 1);
}

// Between two clients the running service's one instance is still taken, and then for a moment
// the name is free. The client looks again for a tenth of its time-out (at least the 100 ms pipe
// wait), and stops looking as soon as the service is not the one it checked.
TEST_F(TunClientTest, AnInstanceTakenOrMissingWhileTheServiceRunsIsLookedForAgain) {
  struct Case {
    const char* name;
    int failed_opens;  // opens that fail before the test acts; -1: the pipe never comes
    // Runs inside the client's call, right after the open that brings the count to failed_opens,
    // so the world changes between two looks.
    void (*then)(FakePipeClient&, FakeServiceManager&);
    // kSuccess stands for the connected reply. In the row with -1 it is not read, as the open
    // error itself is expected there.
    uint32_t expected_error;
  };
  const Case cases[] = {
      {"the instance comes free", 3,
       [](FakePipeClient& p, FakeServiceManager&) { p.FailOpensWith(win::kSuccess); },
       win::kSuccess},
      {"the service stops meanwhile", 1,
       [](FakePipeClient&, FakeServiceManager& s) {
         s.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopped, 0, 0});
       },
       win::kServiceNotActive},
      {"the service is started again meanwhile", 1,
       [](FakePipeClient&, FakeServiceManager& s) {
         s.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, kServicePid + 7, 0});
       },
       win::kServiceNotActive},
      {"the manager cannot be reached meanwhile", 1,
       [](FakePipeClient&, FakeServiceManager& s) {
         s.FailManagerWith(win::kFailedServiceControllerConnect);
       },
       win::kFailedServiceControllerConnect},
      {"the pipe never comes", -1, nullptr, win::kSuccess},
  };
  for (const uint32_t open_error : {win::kFileNotFound, win::kPipeBusy}) {
    // A tenth of these is 20, 1000 and 4500 ms; only the first lies below the 100 ms minimum.
    for (const uint32_t timeout_ms : {200u, 10000u, 45000u}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", open error " << open_error << ", " << timeout_ms << " ms");
        FakePipeClient fake;
        fake.SetServerProcessId(OsResult<uint32_t>::Ok(kServicePid));
        fake.SetResponder([](const std::vector<uint8_t>&) { return Bytes(ConnectedReply()); });
        fake.FailOpensWith(open_error);
        FakeServiceManager services;
        services.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, kServicePid, 0});
        // A start other than zero would expose a limit reckoned from zero instead of from the
        // beginning of the call.
        constexpr uint64_t kStart = 1000;
        FakeClock clock(kStart);
        const uint64_t look_ms = TunPipeLookMs(timeout_ms);
        int failed = 0;
        bool waits_in_bound = true;
        testing::WatchedPipeClient pipes(fake, [&](const testing::WatchedPipeClient::Outcome& o) {
          // Every look asks for one pipe wait at most, and never past the end of the looking.
          const uint64_t asked = fake.opens().back().second;
          // With a 100 ms look the end is at 1100, so at 1060 a look may ask for 40 ms at most.
          waits_in_bound = waits_in_bound && asked <= kTunPipeWaitMs &&
                           clock.NowMs() + asked <= kStart + look_ms;
          // The count goes up only for the expected open error. It never equals -1, so the null
          // callback of the last row is not called.
          if (!o && o.error() == open_error && ++failed == c.failed_opens) c.then(fake, services);
        });
        TunClient client(pipes, services, clock);

        const TunReply reply = client.SendTunRequest(TunRequest(), timeout_ms);
        if (c.failed_opens < 0) {
          ExpectFailure(reply, open_error);
          // One look after each pause, plus the first, which comes before any pause.
          EXPECT_EQ(fake.opens().size(), look_ms / kTunPipeAbsentPauseMs + 1);
        } else if (c.expected_error == win::kSuccess) {
          EXPECT_EQ(reply, ConnectedReply());
          EXPECT_EQ(fake.opens().size(), static_cast<size_t>(c.failed_opens) + 1);
        } else {
          ExpectFailure(reply, c.expected_error);
          // A single open means the service was checked again before a second look was made.
          EXPECT_EQ(fake.opens().size(), 1u);
        }
        EXPECT_EQ(fake.opens()[0].second, kTunPipeWaitMs);
        EXPECT_TRUE(waits_in_bound);
        // Well inside the exchange's own time-out; a status poll (200 ms), which holds the
        // window thread, keeps the single pipe wait.
        EXPECT_LE(clock.NowMs() - kStart, timeout_ms == 200 ? kTunPipeWaitMs : timeout_ms / 10);
        EXPECT_EQ(fake.open_connections(), 0);
      }
    }
  }
}

TEST_F(TunClientTest, ServerThatIsNotTheServiceIsSentNothing) {
  // The running service is 4242 and the pipe's server says 4243, so the client must close the
  // connection before writing.
  pipes_.SetServerProcessId(OsResult<uint32_t>::Ok(kServicePid + 1));
  ExpectFailure(Send(), win::kAccessDenied);
  EXPECT_TRUE(pipes_.last_written().empty());
  EXPECT_EQ(pipes_.open_connections(), 0);

  // A process id that cannot be read is treated like a wrong one: the reply has kAccessDenied, not
  // the kInvalidHandle of the query.
  pipes_.SetServerProcessId(OsResult<uint32_t>::Fail(win::kInvalidHandle));
  ExpectFailure(Send(), win::kAccessDenied);
  EXPECT_TRUE(pipes_.last_written().empty());
}

TEST_F(TunClientTest, FailedTransfersAreTimeOuts) {
  pipes_.FailWritesWith(win::kBrokenPipe);
  ExpectFailure(Send(), win::kTimeout);
  // kSuccess lifts the write failure, so that the next exchange gets as far as the read.
  pipes_.FailWritesWith(win::kSuccess);

  pipes_.FailReadsWith(win::kBrokenPipe);
  ExpectFailure(Send(), win::kTimeout);
  pipes_.FailReadsWith(win::kSuccess);

  // A server that stays silent, or answers with fewer than 272 bytes.
  AnswerWithBytes({});
  ExpectFailure(Send(), win::kTimeout);
  std::vector<uint8_t> short_reply = Bytes(ConnectedReply());
  // One byte short of a whole reply: a partial read is a failed transfer and never reaches the
  // content checks.
  short_reply.resize(271);
  AnswerWithBytes(short_reply);
  ExpectFailure(Send(), win::kTimeout);
  EXPECT_EQ(pipes_.open_connections(), 0);
}

TEST_F(TunClientTest, RepliesThatFailTheChecksAreInvalidData) {
  // Starts from four good replies and spoils one field in each. They have the full length, so the
  // transfer succeeds and the content alone is refused.
  std::vector<TunReply> bad(4, ConnectedReply());
  bad[0].port = 0;                   // connected without a port
  bad[1].state = 4;                  // state out of range
  bad[2].message.fill('x');          // no NUL in the message
  bad[3].magic = kTunMagic ^ 0x100;  // wrong magic
  for (const TunReply& reply : bad) {
    AnswerWith(reply);
    ExpectFailure(Send(), win::kInvalidData);
  }
}

TEST(TunPipeTransfer, TrueOnlyForTheWholeTransfer) {
  FakePipeClient pipes;
  // Four bytes of value 7: a read of eight is false although data came, and a read of exactly four
  // is true.
  pipes.SetResponder([](const std::vector<uint8_t>&) { return std::vector<uint8_t>(4, 7); });
  auto connection = std::move(pipes.Open("p", 0)).value();
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(TransferPipeMessage(*connection, buffer, 8, PipeDirection::kWrite, 10));
  EXPECT_FALSE(TransferPipeMessage(*connection, buffer, 8, PipeDirection::kRead, 10));
  EXPECT_TRUE(TransferPipeMessage(*connection, buffer, 4, PipeDirection::kRead, 10));
  EXPECT_EQ(buffer[0], 7);
  pipes.FailWritesWith(win::kTimeout);
  EXPECT_FALSE(TransferPipeMessage(*connection, buffer, 8, PipeDirection::kWrite, 10));
}

}  // namespace
}  // namespace ferrowyn

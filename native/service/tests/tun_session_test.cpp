/*
 * Checks the session supervisor on a fake engine, process launcher and clock, without threads or a
 * real pipe. A request enters through Serve on a fake connection with a chosen process id, where
 * the client's program and its claim to the session decide whether the engine is touched, and a
 * reply is written either way. Between requests, Supervise looks at the owner's process, the
 * engine's state and the health checks, and releases the session when one of them calls for it.
 * Time moves when a test advances the clock, so the order of these calls decides each outcome.
 */
#include "native/service/tun_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/service/tests/fake_pipe_connection.h"
#include "native/service/tests/fake_tun_engine.h"
#include "native/service/tun_request_args.h"
#include "native/service/verify_pipe_client.h"

namespace ferrowyn {
namespace {

using testing::FakePipeConnection;
using testing::FakeTunEngine;

constexpr char kRunner[] = "/opt/Ferrowyn/oarlight";

TunRequest ConnectRequest() {
  TunRequest request;
  request.command = static_cast<uint32_t>(TunCommand::kConnect);
  request.port = 443;
  request.global_routing = 1;
  // Copies the text without a terminating zero and relies on the field starting out zeroed. The
  // length is not checked, so the text has to be shorter than the field.
  auto put = [](auto& field, const char* text) { std::memcpy(field.data(), text, std::strlen(text)); };
  put(request.address, "vpn.example.com");
  put(request.uuid, "7f1c2d3e-0000-4000-8000-000000000001");
  put(request.sni, "www.example.com");
  put(request.public_key, "pubkey");
  put(request.fingerprint, "chrome");
  put(request.flow, "xtls-rprx-vision");
  return request;
}

std::string MessageOf(const TunReply& reply) { return std::string(TunReplyMessage(reply)); }

class TunSessionTest : public ::testing::Test {
 protected:
  // The health check runs inside the callback, so its future is ready at once and the next
  // Supervise can count the result. The counter shows how many checks were started.
  TunSessionTest()
      : session_({engine_, launcher_, clock_, [this](TunEngine& engine) {
                    std::promise<bool> done;
                    done.set_value(engine.CheckHealth());
                    ++started_checks_;
                    return done.get_future();
                  },
                  kRunner}) {}

  // Registers a process under this id. By default it passes as the installed runner; another image
  // makes it a stranger. The returned state lets a test end the process or make waits on it fail.
  std::shared_ptr<FakeProcessState> Runner(uint32_t pid, std::string image = kRunner) {
    auto process = launcher_.AddProcess(pid);
    process->SetImagePath(OsResult<std::string>::Ok(std::move(image)));
    return process;
  }

  TunReply Send(uint32_t pid, const TunRequest& request) {
    FakePipeConnection connection(pid, request);
    TunReply reply = session_.Serve(connection);
    EXPECT_EQ(connection.written.size(), kTunReplySize) << "every client gets its reply";
    return reply;
  }

  // One supervision tick per 30 s of the fake clock; each tick starts and completes one check
  // and the next tick counts it.
  void RunHealthChecks(int count) {
    // With a count of 2, the first round starts check 1, the second counts check 1 and starts
    // check 2, and the call after the loop counts check 2.
    for (int i = 0; i < count; ++i) {
      clock_.AdvanceMs(30000);
      session_.Supervise();  // takes the previous result, if any, and starts the next
    }
    session_.Supervise();  // counts the last one
  }

  FakeTunEngine engine_;
  FakeProcessLauncher launcher_;
  FakeClock clock_{1000};
  int started_checks_ = 0;
  // Comes last so that the fakes it works on are built before it and destroyed after it.
  TunSessionSupervisor session_;
};

TEST_F(TunSessionTest, ConnectMakesTheVerifiedRunnerTheOwner) {
  Runner(100);
  TunReply reply = Send(100, ConnectRequest());
  EXPECT_EQ(reply.error, 0u);
  EXPECT_EQ(reply.state, static_cast<uint32_t>(TunReplyState::kConnected));
  EXPECT_EQ(reply.port, 17997u);
  EXPECT_EQ(session_.owner_pid(), 100u);
  EXPECT_EQ(session_.generation(), 1u);

  ASSERT_EQ(engine_.connects.size(), 1u);
  const auto& args = std::get<EncodableMap>(engine_.connects[0]);
  EXPECT_EQ(*args.Find("address"), EncodableValue("vpn.example.com"));
  EXPECT_EQ(*args.Find("routing_mode"), EncodableValue("global"));
  EXPECT_EQ(*args.Find("capture_mode"), EncodableValue("tun"));
  EXPECT_EQ(*args.Find("network"), EncodableValue("tcp"));
  // The request leaves this field unset, and the engine still gets the key, with an empty text.
  EXPECT_EQ(*args.Find("short_id"), EncodableValue(""));
  EXPECT_EQ(*args.Find("port"), EncodableValue(int32_t{443}));
}

TEST_F(TunSessionTest, ClientsThatAreNotTheInstalledRunnerGetAccessDenied) {
  // The first has the right file name in another folder, the second a path that merely begins with
  // the runner's, so neither a name nor a prefix match is enough.
  Runner(200, "/tmp/copy/oarlight");
  Runner(201, "/opt/Ferrowyn/oarlight/other");
  for (uint32_t pid : {200u, 201u, 999u /* cannot be opened */}) {
    TunReply reply = Send(pid, ConnectRequest());
    EXPECT_EQ(reply.error, win::kAccessDenied) << pid;
    EXPECT_EQ(reply.state, static_cast<uint32_t>(TunReplyState::kIdle)) << "state still filled";
  }
  EXPECT_TRUE(engine_.connects.empty());
}

TEST_F(TunSessionTest, TheVerifiedClientsHandleCannotEndTheClient) {
  auto runner = Runner(100);
  FakePipeConnection connection(100, ConnectRequest());
  auto client = VerifyPipeClient(connection, launcher_, kRunner);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->process->Wait(0).error(), win::kWaitTimeout);
  // The handle lacks the right to terminate, so the attempt fails and the process runs on.
  EXPECT_EQ(client->process->Terminate(1).error(), win::kAccessDenied);
  EXPECT_TRUE(runner->running());
}

TEST_F(TunSessionTest, ShortOrInvalidRequestsGetInvalidData) {
  // The client is the installed runner, so the errors below come from the request's content and
  // not from who sent it.
  Runner(100);
  FakePipeConnection short_one(100, std::vector<uint8_t>(879, 0));
  EXPECT_EQ(session_.Serve(short_one).error, win::kInvalidData);
  TunRequest bad = ConnectRequest();
  bad.port = 0;
  EXPECT_EQ(Send(100, bad).error, win::kInvalidData);
  TunRequest unknown;
  unknown.command = 4;
  EXPECT_EQ(Send(100, unknown).error, win::kInvalidData);
  EXPECT_TRUE(engine_.connects.empty());
}

TEST_F(TunSessionTest, StatusFromAnotherProcessIsRefusedWithItsMessage) {
  Runner(100);
  Runner(101);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  for (TunCommand command : {TunCommand::kStatus, TunCommand::kDisconnect, TunCommand::kConnect}) {
    // A connect needs valid fields here, or it could be refused as invalid data instead of for its
    // sender.
    TunRequest request = command == TunCommand::kConnect ? ConnectRequest() : MakeTunRequest(command);
    TunReply reply = Send(101, request);
    EXPECT_EQ(reply.error, win::kBusy);
    EXPECT_EQ(MessageOf(reply), "TUN is owned by another client session.");
    EXPECT_EQ(reply.state, static_cast<uint32_t>(TunReplyState::kConnected));
    EXPECT_EQ(reply.port, 17997u);
  }
  EXPECT_EQ(session_.owner_pid(), 100u);
  EXPECT_EQ(engine_.connects.size(), 1u);
  EXPECT_EQ(Send(100, MakeTunRequest(TunCommand::kStatus)).error, 0u);
}

TEST_F(TunSessionTest, AnEndedOwnerIsRefusedUntilSupervisionReleasesIt) {
  auto owner = Runner(100);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  owner->End(0);
  // Ownership follows the process and not its number, so a later process that is given the same id
  // does not inherit the session. Serve refuses but does not release; that is left to Supervise.
  EXPECT_EQ(Send(100, MakeTunRequest(TunCommand::kStatus)).error, win::kBusy)
      << "the same id, but the process that owned it is gone";
  session_.Supervise();
  EXPECT_EQ(session_.owner_pid(), 0u);
  EXPECT_GE(engine_.disconnect_count(), 1);
  EXPECT_EQ(Send(100, MakeTunRequest(TunCommand::kStatus)).state,
            static_cast<uint32_t>(TunReplyState::kIdle));
}

TEST_F(TunSessionTest, AnOwnerWhoseWaitFailsIsRefusedButNotReleased) {
  auto owner = Runner(100);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  // A wait has three outcomes: a timeout means the owner runs, success means it has ended, and an
  // error proves neither. In the last case requests are refused, but the session is kept.
  owner->FailWaitWith(win::kInvalidHandle);
  EXPECT_EQ(Send(100, MakeTunRequest(TunCommand::kStatus)).error, win::kBusy)
      << "only a wait that times out shows the owner still runs";
  session_.Supervise();
  EXPECT_EQ(session_.owner_pid(), 100u) << "only a signalled wait shows the owner ended";
  // Takes the failure away again, after which the same owner is accepted without a new connect.
  owner->FailWaitWith(win::kSuccess);
  EXPECT_EQ(Send(100, MakeTunRequest(TunCommand::kStatus)).error, 0u);
}

TEST_F(TunSessionTest, AnEngineErrorReleasesTheSession) {
  Runner(100);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  engine_.SetState("error");
  session_.Supervise();
  EXPECT_EQ(session_.owner_pid(), 0u);
}

TEST_F(TunSessionTest, RefusedConnectCarriesTheEnginesMessageAndDetails) {
  Runner(100);
  engine_.connect_result = ErrorResult("proxy_exit_unreachable",
                                       "The selected VPN exit could not reach HTTPS.", "12002");
  TunReply reply = Send(100, ConnectRequest());
  EXPECT_EQ(reply.error, win::kConnectionUnavail);
  EXPECT_EQ(MessageOf(reply),
            "The selected VPN exit could not reach HTTPS. (Windows error 12002)");
  // With no earlier session, a failed connect is taken down at once and leaves neither an owner
  // nor a new generation.
  EXPECT_EQ(engine_.disconnect_count(), 1) << "the failed connect is taken down";
  EXPECT_EQ(session_.owner_pid(), 0u);
  EXPECT_EQ(session_.generation(), 0u);

  // Without details no suffix is added, so the 300 characters are cut to 255 and the last of the
  // 256 bytes stays zero.
  engine_.connect_result = ErrorResult("x", std::string(300, 'm'));
  reply = Send(100, ConnectRequest());
  EXPECT_EQ(MessageOf(reply), std::string(255, 'm'));
  EXPECT_EQ(reply.message[255], 0);
}

TEST_F(TunSessionTest, AFailedReconnectKeepsTheOwnerUntilThreeHealthChecksFail) {
  Runner(100);
  Runner(101);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  engine_.connect_result = ErrorResult("tun_route_unavailable", "No route.");
  TunReply reply = Send(100, ConnectRequest());
  EXPECT_EQ(reply.error, win::kConnectionUnavail);
  EXPECT_EQ(reply.state, static_cast<uint32_t>(TunReplyState::kIdle));
  // Unlike a failed first connect, a failed reconnect leaves the owner in place although the
  // engine is idle, so the same client can try again while others stay locked out.
  EXPECT_EQ(session_.owner_pid(), 100u) << "the session stays as it was";
  EXPECT_EQ(session_.generation(), 1u);
  session_.Supervise();
  EXPECT_EQ(session_.owner_pid(), 100u) << "an idle engine is no engine error";
  EXPECT_EQ(Send(101, MakeTunRequest(TunCommand::kStatus)).error, win::kBusy);

  // No health results are set, and on the idle engine the checks fail: two leave the session
  // standing, and the third releases it.
  RunHealthChecks(2);
  EXPECT_EQ(session_.owner_pid(), 100u);
  EXPECT_EQ(session_.health_failures(), 2);
  EXPECT_EQ(Send(101, MakeTunRequest(TunCommand::kStatus)).error, win::kBusy);
  RunHealthChecks(1);
  EXPECT_EQ(session_.owner_pid(), 0u) << "the third failed check ends it";
  EXPECT_EQ(Send(101, MakeTunRequest(TunCommand::kStatus)).error, 0u);
}

TEST_F(TunSessionTest, ReplyStateCodesFollowTheEnginesStateName) {
  Runner(100);
  struct Case {
    RuntimeResult state;
    TunReplyState expected;
  };
  // Names are compared exactly, so "Connected" with a capital is an error, as is a result whose
  // value is not a text.
  const Case cases[] = {
      {SuccessResult(EncodableValue("idle")), TunReplyState::kIdle},
      {SuccessResult(EncodableValue("connecting")), TunReplyState::kBusy},
      {SuccessResult(EncodableValue("disconnecting")), TunReplyState::kBusy},
      {SuccessResult(EncodableValue("connected")), TunReplyState::kConnected},
      {SuccessResult(EncodableValue("error")), TunReplyState::kError},
      {SuccessResult(EncodableValue("Connected")), TunReplyState::kError},
      {SuccessResult(EncodableValue(int32_t{2})), TunReplyState::kError},
      {SuccessResult(), TunReplyState::kError},
      {ErrorResult("x", "y"), TunReplyState::kError},
  };
  for (const Case& c : cases) {
    engine_.SetStateResult(c.state);
    EXPECT_EQ(TunReplyStateCode(engine_), c.expected) << static_cast<int>(c.expected);
    EXPECT_EQ(Send(100, MakeTunRequest(TunCommand::kStatus)).state,
              static_cast<uint32_t>(c.expected));
  }
}

TEST_F(TunSessionTest, DisconnectWithoutOwnerStillReleases) {
  Runner(100);
  TunReply reply = Send(100, MakeTunRequest(TunCommand::kDisconnect));
  EXPECT_EQ(reply.error, 0u);
  EXPECT_EQ(reply.state, static_cast<uint32_t>(TunReplyState::kIdle));
  EXPECT_EQ(engine_.disconnect_count(), 1);
  // A release starts a new generation even when nobody owned the session, while a failed first
  // connect disconnects and leaves the generation at 0.
  EXPECT_EQ(session_.generation(), 1u);
}

TEST_F(TunSessionTest, HealthChecksRunEvery30SecondsFromTheConnect) {
  Runner(100);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  clock_.AdvanceMs(29999);
  session_.Supervise();
  // The first check is due a full 30000 ms after the connect, so at 29999 ms nothing has started.
  EXPECT_EQ(started_checks_, 0);
  clock_.AdvanceMs(1);
  session_.Supervise();
  EXPECT_EQ(started_checks_, 1);
  session_.Supervise();
  EXPECT_EQ(started_checks_, 1) << "the next one is 30 s later";
}

TEST_F(TunSessionTest, OnlyThreeFailedHealthChecksInARowRelease) {
  Runner(100);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  // Each check takes the next value. The failure count goes 1, 2, 0, 1, 2, and one more failure
  // afterwards makes it 3.
  engine_.health = {false, false, true, false, false};
  RunHealthChecks(5);
  EXPECT_EQ(session_.owner_pid(), 100u) << "F F T F F keeps the session";
  EXPECT_EQ(session_.health_failures(), 2);
  engine_.health = {false};
  RunHealthChecks(1);
  EXPECT_EQ(session_.owner_pid(), 0u) << "the third F in a row releases it";
}

TEST_F(TunSessionTest, AHealthResultFromBeforeAReleaseIsDropped) {
  Runner(100);
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);
  engine_.health = {false, false};
  RunHealthChecks(2);
  ASSERT_EQ(session_.health_failures(), 2);
  engine_.health = {false};
  clock_.AdvanceMs(30000);
  session_.Supervise();  // starts the third check
  ASSERT_TRUE(session_.health_check_pending());
  ASSERT_EQ(Send(100, ConnectRequest()).error, 0u);  // reconnect: a new generation
  // The pending check has failed and would have been the third failure in a row. It belongs to the
  // generation before the reconnect, so it is dropped; counting it would leave at least one
  // failure.
  session_.Supervise();
  EXPECT_EQ(session_.owner_pid(), 100u);
  EXPECT_EQ(session_.health_failures(), 0);
}

}  // namespace
}  // namespace ferrowyn

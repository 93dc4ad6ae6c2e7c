// The engine's local connects (runner system-proxy mode and the service's own TUN mihomo) over
// fakes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "native/engine/proxy_journal_format.h"
#include "native/engine/tests/vpn_runtime_test_support.h"
#include "native/platform/win_errors.h"

#if defined(__linux__)
#include "native/platform/linux/https_client_linux.h"
#endif

namespace ferrowyn {
namespace {

using testing_support::Gate;
using testing_support::kUserProxyServer;
using testing_support::NativePath;
using testing_support::ProfileArguments;
using testing_support::ProgramFile;
using testing_support::VpnRuntimeFixture;

// Each test builds its engine with Make after arranging the fakes, because the engine's
// constructor already reads the journal and takes the HTTPS client it is given.
class VpnRuntimeTest : public VpnRuntimeFixture {
 protected:
  // The arguments are a local map that outlives the call. With the defaults of ProfileArguments
  // this is a system-proxy connect over tcp, and the fixture's start handler lets it succeed
  // unless a test changes a fake first.
  RuntimeResult ConnectDefault() {
    const EncodableValue arguments = ProfileArguments();
    return runtime_->Connect(&arguments);
  }

  // Compares with the values the fixture seeded before any connect: ProxyEnable 0 and the user's
  // own server. Both reads return optionals, so a value that was deleted instead of restored fails
  // too.
  void ExpectUserProxy() {
    EXPECT_EQ(ProxyEnable(), 0u);
    EXPECT_EQ(ProxyServer(), kUserProxyServer);
  }
};

TEST_F(VpnRuntimeTest, ConnectPointsTheProxyAtMihomoAndDisconnectPutsEverythingBack) {
  Make();
  EXPECT_EQ(State(), "idle");

  const RuntimeResult connected = ConnectDefault();
  ASSERT_TRUE(connected.ok) << connected.code << " " << connected.details;
  EXPECT_TRUE(connected.value.IsNull());
  EXPECT_EQ(State(), "connected");
  EXPECT_EQ(ProxyEnable(), 1u);
  EXPECT_EQ(ProxyServer(), AppliedProxyString(kPreferredLocalPort));
  EXPECT_TRUE(files_.File(JournalPath()).has_value());
  const std::optional<std::string> config = files_.File(UserConfigPath());
  ASSERT_TRUE(config.has_value());
  // The port is written out here while the proxy checks use kPreferredLocalPort, so a change of
  // that constant has to be repeated in this text.
  EXPECT_NE(config->find("mixed-port: 17997"), std::string::npos);
  ASSERT_NE(Mihomo(), nullptr);
  EXPECT_TRUE(Mihomo()->running());
  EXPECT_TRUE(Mihomo()->in_job());
  // One successful probe is enough for a local connect, and it has to go through mihomo's own port
  // rather than directly to the exit.
  ASSERT_EQ(https_.requests().size(), 1u);
  EXPECT_EQ(https_.requests()[0].proxy_port, kPreferredLocalPort);

  const RuntimeResult disconnected = runtime_->Disconnect();
  ASSERT_TRUE(disconnected.ok) << disconnected.code;
  EXPECT_EQ(State(), "idle");
  ExpectUserProxy();
  EXPECT_FALSE(files_.File(JournalPath()).has_value());
  EXPECT_FALSE(files_.File(UserConfigPath()).has_value());
  // Mihomo() still finds the process after the disconnect because the fixture keeps the id of the
  // last long-running start and the fake launcher can still look it up.
  EXPECT_FALSE(Mihomo()->running());
  EXPECT_EQ(launcher_.live_jobs(), 0);
}

TEST_F(VpnRuntimeTest, ATakenPreferredPortMovesConfigListenerAndProxyToTheSystemsPick) {
  // The two settings belong together: the network fake hands 40123 to the engine, and the
  // fixture's start handler opens mihomo's listener on expected_port_. If they differed, the
  // connect would find no listener on the port it chose.
  expected_port_ = 40123;
  network_.SetLoopbackPort(OsResult<uint16_t>::Ok(40123));
  Make();
  ASSERT_TRUE(ConnectDefault().ok);
  EXPECT_NE(files_.File(UserConfigPath())->find("mixed-port: 40123"), std::string::npos);
  EXPECT_EQ(ProxyServer(), AppliedProxyString(40123));
  EXPECT_EQ(https_.requests()[0].proxy_port, 40123);
}

TEST_F(VpnRuntimeTest, ConnectingWhileConnectedFirstDisconnectsCompletely) {
  Make();
  ASSERT_TRUE(ConnectDefault().ok);
  // Keeps the first process by pointer, since Mihomo() follows the id of the latest start and will
  // name the second one after the reconnect.
  const std::shared_ptr<FakeProcessState> first = Mihomo();
  // A mihomo.yaml that the second connect does not write again must not survive it.
  files_.SetFile(UserConfigPath(), "stale");

  ASSERT_TRUE(ConnectDefault().ok);
  EXPECT_FALSE(first->running());
  EXPECT_NE(Mihomo(), first);
  EXPECT_TRUE(Mihomo()->running());
  EXPECT_NE(*files_.File(UserConfigPath()), "stale");
  ASSERT_TRUE(runtime_->Disconnect().ok);
  ExpectUserProxy();
}

// Each failure of a local connect: its code and details, the state error, no mihomo left running
// and the user's proxy untouched.
struct ConnectFailureCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters, digits and underscores, as GoogleTest demands.
  const char* name;
  // Sets up the fault on the running test's fixture after the engine was built, so it strikes the
  // connect and not the construction.
  std::function<void(VpnRuntimeTest&)> arrange;
  const char* code;
  // Compared as a whole string; an empty one means that the failure must carry no details.
  const char* details;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.name; }

// The arrange functions take the base class VpnRuntimeTest, so the table's struct can be declared
// before this class and the test can pass itself.
class VpnRuntimeConnectFailureTest : public VpnRuntimeTest,
                                     public ::testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(VpnRuntimeConnectFailureTest, LeavesErrorAndNothingRunning) {
  Make();
  GetParam().arrange(*this);
  const RuntimeResult result = ConnectDefault();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, GetParam().code);
  EXPECT_EQ(result.details, GetParam().details);
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(State(), "error");
  // A connect that fails before the long-running start leaves no process to look at. In
  // ConfigRejected, for example, the start handler returns at the "-t" argument, before it records
  // an id.
  if (Mihomo() != nullptr) {
    EXPECT_FALSE(Mihomo()->running());
  }
  EXPECT_EQ(launcher_.live_jobs(), 0);
  ExpectUserProxy();
  EXPECT_FALSE(files_.File(JournalPath()).has_value());
}

// The name function at the end gives tests such as
// Steps/VpnRuntimeConnectFailureTest.LeavesErrorAndNothingRunning/NoPort, so one case can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(
    Steps, VpnRuntimeConnectFailureTest,
    ::testing::Values(
        ConnectFailureCase{"NoMihomo",
                           [](VpnRuntimeTest& f) {
                             // Removing the user's copy is not enough, so the program is also
                             // moved to a folder that does not exist. The copy under install_root_
                             // stays, and the expected error shows that a runner does not fall
                             // back to it.
                             std::filesystem::remove(f.user_bin_ + "/" + ProgramFile("mihomo"));
                             f.env_.SetExecutablePath(NativePath(f.root_ + "/nowhere/oarlight"));
                           },
                           "mihomo_missing", ""},
        ConnectFailureCase{"NoPort",
                           [](VpnRuntimeTest& f) {
                             f.network_.SetLoopbackPort(
                                 OsResult<uint16_t>::Fail(win::kAccessDenied));
                           },
                           "proxy_port_unavailable", ""},
        ConnectFailureCase{"NoSecret",
                           [](VpnRuntimeTest& f) { f.random_.FailWith(win::kNotSupported); },
                           "controller_secret_failed", ""},
        ConnectFailureCase{"ConfigUnwritable",
                           [](VpnRuntimeTest& f) {
                             // Counts from the calls made so far: if construction made n mutating
                             // calls, call n + 1 and those after it fail. The connect therefore
                             // fails at its first change to the file system.
                             f.files_.FailMutatingCallsFrom(f.files_.MutatingCalls() + 1,
                                                            win::kAccessDenied);
                           },
                           "runtime_dir_unavailable", ""},
        ConnectFailureCase{
            "NoGeoFiles",
            [](VpnRuntimeTest& f) { std::filesystem::remove(f.user_bin_ + "/geoip.dat"); },
            "mihomo_geo_missing", ""},
        ConnectFailureCase{"ConfigRejected", [](VpnRuntimeTest& f) { f.dry_check_exit_code_ = 1; },
                           "mihomo_config_invalid", "1"},
        ConnectFailureCase{
            "JobRefused",
            [](VpnRuntimeTest& f) { f.launcher_.FailJobCreationWith(win::kAccessDenied); },
            "mihomo_job_failed", ""},
        ConnectFailureCase{"NoListener", [](VpnRuntimeTest& f) { f.mihomo_listens_ = false; },
                           "mihomo_listener_unavailable", ""},
        ConnectFailureCase{"ExitUnreachable",
                           [](VpnRuntimeTest& f) {
                             // The details are the WinHTTP error number as text, here 12002 for a
                             // time-out. In the next case the request succeeds with 200 instead of
                             // 204, so there is no error to pass on and the engine reports 12152,
                             // WinHTTP's number for an invalid server response.
                             f.https_.SetResult(OsResult<uint32_t>::Fail(win::kWinHttpTimeout));
                           },
                           "proxy_exit_unreachable", "12002"},
        ConnectFailureCase{
            "ExitAnswersOtherStatus",
            [](VpnRuntimeTest& f) { f.https_.SetResult(OsResult<uint32_t>::Ok(200)); },
            "proxy_exit_unreachable", "12152"},
        ConnectFailureCase{"ProxyRefused", [](VpnRuntimeTest& f) { f.store_.SetCanOpen(false); },
                           "proxy_access_denied", ""}),
    [](const ::testing::TestParamInfo<ConnectFailureCase>& param_info) {
      return param_info.param.name;
    });

// A client that cannot run the request at all because a part of the installation is missing
// keeps the Part's code and message; only the details name the missing part.
TEST_F(VpnRuntimeTest, AnExitProbeWithoutItsHelperNamesWhatIsMissing) {
  Make();
  // The missing part is added in brackets when two things hold: the error is 12004 and the client
  // names a part. The second row lacks the name and the third has another error, so both give the
  // bare number.
  const struct {
    const char* what;
    uint32_t error;
    const char* missing;
    const char* details;
  } cases[] = {
      {"helper missing", win::kWinHttpInternalError, "HTTPS helper missing: /opt/f/helper",
       "12004 (HTTPS helper missing: /opt/f/helper)"},
      {"internal error, nothing missing", win::kWinHttpInternalError, "", "12004"},
      {"a request that ran and failed", win::kWinHttpTimeout, "HTTPS helper missing: /opt/f/helper",
       "12002"},
  };
  // One engine serves all three rows, so each later row also shows that a connect can be tried
  // again from the error state.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    https_.SetResult(OsResult<uint32_t>::Fail(c.error));
    https_.SetMissingPart(c.missing);
    const RuntimeResult result = ConnectDefault();
    EXPECT_EQ(result.code, "proxy_exit_unreachable");
    EXPECT_EQ(result.message, "The selected VPN exit could not reach HTTPS. Try another country.");
    EXPECT_EQ(result.details, c.details);
    EXPECT_EQ(State(), "error");
  }
}

#if defined(__linux__)
// The real Linux client without its helper program beside the program: a damaged installation,
// told apart from an exit that cannot be reached.
TEST_F(VpnRuntimeTest, WithoutTheHttpsHelperTheDetailsNameIt) {
  // The fixture creates this folder but puts only mihomo and the geo files in it, so the helper is
  // absent without any removal.
  const std::string helper = NativePath(root_ + "/pf/Ferrowyn/ferrowyn_https_get");
  const std::unique_ptr<HttpsClient> client = MakeHelperHttpsClient(helper);
  // Must come before Make, which chooses between this client and the fake when it builds the
  // engine.
  https_client_ = client.get();
  Make();
  const RuntimeResult result = ConnectDefault();
  EXPECT_EQ(result.code, "proxy_exit_unreachable");
  EXPECT_EQ(result.message, "The selected VPN exit could not reach HTTPS. Try another country.");
  EXPECT_EQ(result.details, "12004 (HTTPS helper missing: " + helper + ")");
  // The engine was built on a client owned by this test body, and locals are destroyed before the
  // fixture's destructor resets runtime_. Ending the engine here keeps it from outliving its
  // client.
  runtime_.reset();
}
#endif

TEST_F(VpnRuntimeTest, ConnectWithoutArgumentsFailsBeforeStartingAnything) {
  Make();
  const RuntimeResult missing = runtime_->Connect(nullptr);
  EXPECT_EQ(missing.code, "invalid_reality_config");
  EXPECT_EQ(missing.message, "Missing Reality config.");
  // A null value is a different input from a null pointer: the arguments exist but are not a map,
  // so the message differs. It needs a name because Connect takes its address.
  const EncodableValue null_value;
  EXPECT_EQ(runtime_->Connect(&null_value).message, "Reality config must be a map.");
  EXPECT_EQ(State(), "error");
  // The dry check is also a start, so an empty list proves that not even that was run.
  EXPECT_TRUE(launcher_.starts().empty());
  EXPECT_FALSE(files_.File(UserConfigPath()).has_value());
}

TEST_F(VpnRuntimeTest, MihomoKilledWhileConnectedIsNoticedByTheNextStateQuery) {
  Make();
  ASSERT_TRUE(ConnectDefault().ok);
  // 137 is the usual exit status of a process ended by SIGKILL, 128 + 9. No engine call follows
  // until the state query, so the query itself must notice the end and restore the proxy.
  Mihomo()->End(137);

  EXPECT_EQ(State(), "error");
  ExpectUserProxy();
  EXPECT_FALSE(files_.File(JournalPath()).has_value());
  // The job and mihomo.yaml wait for the next disconnect.
  EXPECT_EQ(launcher_.live_jobs(), 1);
  EXPECT_TRUE(files_.File(UserConfigPath()).has_value());
  // Health does not hide the loss: in the error state the answer is false, although the fake exit
  // would still accept a probe.
  EXPECT_FALSE(runtime_->CheckHealth());

  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_EQ(launcher_.live_jobs(), 0);
  EXPECT_FALSE(files_.File(UserConfigPath()).has_value());
  EXPECT_EQ(State(), "idle");
}

TEST_F(VpnRuntimeTest, AnInvalidJournalBlocksConnectsUntilItIsRemoved) {
  // Written before Make because construction is when a leftover journal is replayed; the state is
  // therefore error before any connect.
  files_.SetFile(JournalPath(), "not a journal");
  Make();
  EXPECT_EQ(State(), "error");

  const RuntimeResult blocked = ConnectDefault();
  EXPECT_EQ(blocked.code, "proxy_journal_invalid");
  EXPECT_TRUE(blocked.details.empty());
  EXPECT_EQ(State(), "error");
  EXPECT_TRUE(launcher_.starts().empty());
  // The unreadable record has to survive the refused connect byte for byte, neither replaced by a
  // new journal nor deleted.
  EXPECT_EQ(*files_.File(JournalPath()), "not a journal");

  // The file is removed behind the engine's back and the same engine then connects, so the journal
  // must be looked at again on each connect rather than remembered from construction.
  ASSERT_TRUE(files_.Remove(JournalPath()).ok());
  ASSERT_TRUE(ConnectDefault().ok);
  EXPECT_EQ(State(), "connected");
}

// A disconnect undoes everything it can even when a step fails, and what it could not remove
// is tried again by the next one.
TEST_F(VpnRuntimeTest, ADisconnectWhoseStepsFailStillStopsMihomoAndTheNextOneFinishes) {
  Make();
  ASSERT_TRUE(ConnectDefault().ok);
  std::shared_ptr<FakeProcessState> mihomo = Mihomo();
  // The journal's removal, the replay's last step, fails.
  files_.FailMutatingCall(files_.MutatingCalls() + 1, win::kAccessDenied);
  // The proxy values live in the settings store, not in the file system, so the failed file call
  // does not stop them from being restored. That is why the user's proxy is back below although
  // the result is an error.
  RuntimeResult result = runtime_->Disconnect();
  EXPECT_EQ(result.code, "proxy_journal_failed");
  EXPECT_EQ(result.message, "Unable to clear proxy recovery record.");
  EXPECT_TRUE(result.details.empty());
  EXPECT_EQ(State(), "error");
  EXPECT_FALSE(mihomo->running());
  EXPECT_EQ(launcher_.live_jobs(), 0);
  EXPECT_FALSE(files_.File(UserConfigPath()).has_value());
  ExpectUserProxy();

  // FailMutatingCall affected a single call, so this attempt can remove the journal that the first
  // one left.
  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_FALSE(files_.File(JournalPath()).has_value());
  EXPECT_EQ(State(), "idle");

  // Now mihomo.yaml's removal fails: the disconnect succeeds and the next one removes it.
  ASSERT_TRUE(ConnectDefault().ok);
  // The disconnect's first file change is the journal's removal and its second is that of
  // mihomo.yaml, hence + 2. A new file step ahead of them in the disconnect would shift this
  // number.
  files_.FailMutatingCall(files_.MutatingCalls() + 2, win::kAccessDenied);
  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_FALSE(Mihomo()->running());
  EXPECT_TRUE(files_.File(UserConfigPath()).has_value());
  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_FALSE(files_.File(UserConfigPath()).has_value());
}

TEST_F(VpnRuntimeTest, ConstructionReplaysAJournalLeftByACrash) {
  // A runner that crashed while connected left its journal and its proxy values behind.
  SystemProxy crashed(store_, files_, env_);
  // Uses the same store, files and environment as the engine, so the journal lands where the
  // engine looks. The object stays in scope until the test ends, so what the checks see was put
  // back by the engine.
  ASSERT_TRUE(crashed.Apply(kPreferredLocalPort).ok);
  // Guards the test itself: had Apply changed nothing, the checks after Make would pass without
  // any replay.
  ASSERT_EQ(ProxyEnable(), 1u);
  Make();
  EXPECT_EQ(State(), "idle");
  ExpectUserProxy();
  EXPECT_FALSE(files_.File(JournalPath()).has_value());
}

TEST_F(VpnRuntimeTest, DestroyingTheEngineWhileConnectedDisconnects) {
  Make();
  ASSERT_TRUE(ConnectDefault().ok);
  // Held here because the engine is destroyed next and the process must still be examined. The
  // fixture's own reset at the end then finds nothing to do.
  const std::shared_ptr<FakeProcessState> mihomo = Mihomo();
  runtime_.reset();
  EXPECT_FALSE(mihomo->running());
  ExpectUserProxy();
  EXPECT_FALSE(files_.File(UserConfigPath()).has_value());
}

TEST_F(VpnRuntimeTest, StateQueriesDuringARunningConnectAnswerConnectingAtOnce) {
  Make();
  Gate probe;
  https_.SetResponder([&probe](const HttpsProxyRequest&) {
    probe.Enter();
    return OsResult<uint32_t>::Ok(204);
  });
  std::thread connect([this] { EXPECT_TRUE(ConnectDefault().ok); });
  ASSERT_TRUE(probe.WaitEntered());

  // The probe is held until Open below, so a query that waited for the connect to finish would
  // hang here instead of answering.
  EXPECT_EQ(State(), "connecting");
  EXPECT_EQ(State(), "connecting");
  probe.Open();
  connect.join();
  EXPECT_EQ(State(), "connected");
}

TEST_F(VpnRuntimeTest, HealthProbeRunsOutsideTheLockSoADisconnectDoesNotWaitForIt) {
  Make();
  ASSERT_TRUE(ConnectDefault().ok);
  Gate probe;
  // Installed after the connect has finished. Set earlier, it would catch the connect's own probe
  // on this thread, and nobody would be left to open the gate.
  https_.SetResponder([&probe](const HttpsProxyRequest& request) {
    EXPECT_EQ(request.proxy_port, kPreferredLocalPort);
    probe.Enter();
    return OsResult<uint32_t>::Ok(204);
  });
  // Starts as true so that the false expected below can come only from CheckHealth. It is read
  // after the join, when the other thread no longer writes it.
  bool healthy = true;
  std::thread health([&] { healthy = runtime_->CheckHealth(); });
  ASSERT_TRUE(probe.WaitEntered());

  ASSERT_TRUE(runtime_->Disconnect().ok);  // would deadlock if the probe held the lock
  probe.Open();
  health.join();
  // mihomo ended during the probe: the answer is false even though the exit answered 204.
  EXPECT_FALSE(healthy);
}

TEST_F(VpnRuntimeTest, HealthIsTheProbesVerdictWhileConnectedAndFalseOtherwise) {
  Make();
  EXPECT_FALSE(runtime_->CheckHealth());
  ASSERT_TRUE(ConnectDefault().ok);
  EXPECT_TRUE(runtime_->CheckHealth());
  https_.SetResult(OsResult<uint32_t>::Fail(win::kWinHttpTimeout));
  EXPECT_FALSE(runtime_->CheckHealth());
  // A failed probe makes the health answer false but does not end the connection; that is left to
  // the caller.
  EXPECT_EQ(State(), "connected");
}

TEST_F(VpnRuntimeTest, ServiceRunsTunMihomoWaitsForTheRouteAndRetriesTheProbe) {
  // A leftover journal is the runner's business, never the service's.
  files_.SetFile(JournalPath(), "not a journal");
  Make(EngineRole::kService);
  EXPECT_EQ(State(), "idle");

  // The adapter and the route carry the same interface index, 7, which is how the engine
  // recognises that traffic goes through the TUN adapter.
  network_.SetAdapter("Ferrowyn", OsResult<uint32_t>::Ok(7));
  network_.SetRoute("1.1.1.1", OsResult<uint32_t>::Ok(7));
  int probes = 0;
  https_.SetResponder([&probes](const HttpsProxyRequest&) {
    // The counter is raised before it is compared: calls 1 and 2 time out and call 3 answers 204.
    return ++probes < 3 ? OsResult<uint32_t>::Fail(win::kWinHttpTimeout)
                        : OsResult<uint32_t>::Ok(204);
  });
  const EncodableValue arguments = ProfileArguments("tun");
  const RuntimeResult connected = runtime_->Connect(&arguments);
  ASSERT_TRUE(connected.ok) << connected.code;
  EXPECT_EQ(probes, 3);
  // The sum also covers the wait for the route, which added nothing because the route was in place
  // from the start.
  EXPECT_EQ(clock_.SleptMs(), 1000u);  // two 500 ms pauses between the probes
  // The last start is the long run, after the dry check. The service takes mihomo from the
  // installation folder, not from the user's folder that a runner uses.
  EXPECT_EQ(launcher_.starts().back().program,
            NativePath(install_root_ + "/" + ProgramFile("mihomo")));
  EXPECT_TRUE(files_.File(NativePath(root_ + "/pd/FerrowynTun/runtime/mihomo.yaml")));
  EXPECT_EQ(ProxyEnable(), 0u);  // untouched
  EXPECT_EQ(*files_.File(JournalPath()), "not a journal");

  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_FALSE(Mihomo()->running());
  EXPECT_FALSE(files_.File(NativePath(root_ + "/pd/FerrowynTun/runtime/mihomo.yaml")));
}

TEST_F(VpnRuntimeTest, ServiceTunConnectFailsOnThreeProbeFailuresOrAMissingRoute) {
  Make(EngineRole::kService);
  network_.SetAdapter("Ferrowyn", OsResult<uint32_t>::Ok(7));
  network_.SetRoute("1.1.1.1", OsResult<uint32_t>::Ok(7));
  // A redirect is an answer, but not the 204 the probe wants, so it counts as a failed try and is
  // repeated like a time-out.
  https_.SetResult(OsResult<uint32_t>::Ok(302));
  const EncodableValue arguments = ProfileArguments("tun");
  RuntimeResult result = runtime_->Connect(&arguments);
  EXPECT_EQ(result.code, "proxy_exit_unreachable");
  EXPECT_EQ(result.details, "12152");
  EXPECT_EQ(https_.requests().size(), 3u);
  EXPECT_FALSE(Mihomo()->running());

  // No route within 10 s of the clock.
  network_.SetRoute("1.1.1.1", OsResult<uint32_t>::Ok(9));
  // The exit answers properly again, so the route through interface 9 instead of 7 is the one
  // thing left that can fail this connect.
  https_.SetResult(OsResult<uint32_t>::Ok(204));
  const uint64_t before = clock_.NowMs();
  result = runtime_->Connect(&arguments);
  EXPECT_EQ(result.code, "tun_route_unavailable");
  EXPECT_EQ(result.message, "The TUN adapter did not install its route.");
  // The clock is a fake that the engine's own pauses move forward, so the full wait is checked
  // without the test taking that long.
  EXPECT_GE(clock_.NowMs() - before, kTunRouteWaitMs);
  EXPECT_EQ(State(), "error");
  EXPECT_FALSE(Mihomo()->running());
}

// A mihomo that dies during the service's probes is not probed again, and a route that leaves the
// adapter while the probe runs fails the connect even though the exit answered.
TEST_F(VpnRuntimeTest, ServiceTunConnectStopsProbingADeadMihomoAndChecksTheRouteAfterTheProbe) {
  Make(EngineRole::kService);
  network_.SetAdapter("Ferrowyn", OsResult<uint32_t>::Ok(7));
  network_.SetRoute("1.1.1.1", OsResult<uint32_t>::Ok(7));
  // Looks up the process when the probe runs, not when the responder is set, because this
  // connect's mihomo has not been started yet.
  https_.SetResponder([this](const HttpsProxyRequest&) {
    Mihomo()->End(1);
    return OsResult<uint32_t>::Fail(win::kWinHttpTimeout);
  });
  const EncodableValue arguments = ProfileArguments("tun");
  // Taken before the connect, so the later comparison covers its whole run. A retry would have
  // added a 500 ms pause.
  const uint64_t slept = clock_.SleptMs();
  RuntimeResult result = runtime_->Connect(&arguments);
  EXPECT_EQ(result.code, "proxy_exit_unreachable");
  EXPECT_EQ(result.details, "12002");
  EXPECT_EQ(https_.requests().size(), 1u);
  EXPECT_EQ(clock_.SleptMs(), slept) << "no pause for a probe that will not come";

  // The route still points at interface 7 while the connect waits for it and moves to 9 during the
  // probe. A check made before the probe alone would miss this and report connected.
  https_.SetResponder([this](const HttpsProxyRequest&) {
    network_.SetRoute("1.1.1.1", OsResult<uint32_t>::Ok(9));
    return OsResult<uint32_t>::Ok(204);
  });
  result = runtime_->Connect(&arguments);
  EXPECT_EQ(result.code, "tun_route_unavailable");
  EXPECT_EQ(State(), "error");
  EXPECT_FALSE(Mihomo()->running());
  // Covers both connects: the job of the mihomo that died by itself must be released as well as
  // that of the one the engine stopped.
  EXPECT_EQ(launcher_.live_jobs(), 0);
}

}  // namespace
}  // namespace ferrowyn

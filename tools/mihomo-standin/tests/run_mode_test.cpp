// The run ("-d DIR -f FILE"): the mixed port, forwarding, stopping, and the run switches.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/mihomo-standin/tests/standin_test_support.h"

namespace ferrowyn::standin::testing {
namespace {

// Gives each test its own folder, port and configuration. Start returns without waiting, for tests
// that expect an early exit or a listener that is late or absent; StartListening is for those that
// need a working proxy first.
class RunModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    // The port has to be picked before this line, because its number is written into the
    // configuration that the process reads.
    config_ = dir_.Write("mihomo.yaml", WithMixedPort(ReadFixture("smart_system_proxy.yaml"), port_));
  }

  std::unique_ptr<ChildProcess> Start(const std::map<std::string, std::string>& environment = {},
                                      const std::string& home = StandinHome()) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{StandinPath(), "-d", home, "-f", config_}, environment);
  }

  std::unique_ptr<ChildProcess> StartListening() {
    auto process = Start();
    // ASSERT works only in functions that return void, so a failed start is recorded here and the
    // test carries on with the process it gets.
    EXPECT_TRUE(WaitForListener(*process, port_)) << process->Stderr();
    return process;
  }

  // curl's status line for one request; "000" when no HTTP answer came back.
  CommandResult Curl(const std::vector<std::string>& options, const std::string& url) {
    // The body is thrown away and only the code is printed, so `out` can be compared with "204"
    // directly. The limit of five seconds ends a request that gets no answer.
    std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                     "--max-time", "5"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(url);
    return RunCommand(argv);
  }

  std::string Proxy() const { return "127.0.0.1:" + std::to_string(port_); }

  TempDir dir_;
  int port_ = 0;
  std::string config_;
};

TEST_F(RunModeTest, OpensTheMixedPortOnLoopbackOwnedByItsOwnProcess) {
  auto process = Start();
  ASSERT_TRUE(WaitForListener(*process, port_)) << process->Stderr();
  // The listen-any test below makes the same call and expects the opposite.
  EXPECT_FALSE(ListenerOwnedBy(process->pid(), port_, "00000000"));
  // It stays up: the client treats an exit soon after the start as a failure.
  EXPECT_FALSE(process->WaitExit(500).has_value());
}

TEST_F(RunModeTest, ForwardsEachProxyProtocolToTheDestination) {
  LocalHttpServer origin;
  const std::string origin_address = "127.0.0.1:" + std::to_string(origin.port());
  auto process = StartListening();

  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string host;
  };
  // For a plain http address curl would send the proxy a normal request, so --proxytunnel is what
  // forces CONNECT in the first row. With --socks5 curl sends an address, while --socks5-hostname
  // leaves the name to the proxy; the last row therefore uses localhost to reach the domain form.
  const std::vector<Case> cases = {
      {"http connect", {"--proxytunnel", "--proxy", "http://" + Proxy()}, origin_address},
      {"plain http proxy", {"--proxy", "http://" + Proxy()}, origin_address},
      {"socks5 with ip", {"--socks5", Proxy()}, origin_address},
      {"socks5 with host name", {"--socks5-hostname", Proxy()},
       "localhost:" + std::to_string(origin.port())},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The case number makes each path different, so a head left by an earlier case cannot match.
    const std::string path = "/generate_204?case=" + std::to_string(i);
    const CommandResult result = Curl(cases[i].options, "http://" + cases[i].host + path);
    EXPECT_EQ(result.out, "204") << result.err;
    const std::vector<std::string> heads = origin.Heads();
    // Exactly one more request than before: a repeated or lost one shows up here. The check also
    // protects heads.back() from an empty list.
    ASSERT_EQ(heads.size(), i + 1);
    // The origin sees an origin-form request without the proxy's own headers.
    EXPECT_EQ(heads.back().rfind("GET " + path + " HTTP/1.1\r\n", 0), 0u) << heads.back();
    EXPECT_EQ(heads.back().find("Proxy-Connection"), std::string::npos) << heads.back();
  }
  EXPECT_TRUE(process->Running());
}

// The client's exit probe: an HTTPS request through the mixed port used as an HTTP proxy.
TEST_F(RunModeTest, TunnelsHttpsThroughConnect) {
  // The certificate is self-signed and made for this run, which is why curl gets --insecure below.
  const CommandResult key = RunCommand(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", dir_.path() + "/key.pem", "-out", dir_.path() + "/cert.pem", "-subj",
       "/CN=localhost", "-days", "1"});
  ASSERT_EQ(ExitCode(key.status), 0) << key.err;
  const int tls_port = FreePort();
  ChildProcess origin({"openssl", "s_server", "-quiet", "-www", "-accept",
                       "127.0.0.1:" + std::to_string(tls_port), "-cert", dir_.path() + "/cert.pem", "-key",
                       dir_.path() + "/key.pem"});
  // Waits at most 250 * 20 ms = 5 s for the TLS server; the assertion after the loop tells success
  // from running out of time.
  for (int i = 0; i < 250 && !AnyListenerOn(tls_port); ++i) {
    ::usleep(20000);
  }
  ASSERT_TRUE(AnyListenerOn(tls_port)) << origin.Stderr();
  auto process = StartListening();

  // For an https address curl uses CONNECT by itself, so --proxytunnel is not needed. The 200
  // comes from the status page that -www makes s_server send, through the tunnel.
  const CommandResult result = Curl({"--insecure", "--proxy", "http://" + Proxy()},
                                    "https://127.0.0.1:" + std::to_string(tls_port) + "/");
  EXPECT_EQ(result.out, "200") << result.err;
  EXPECT_TRUE(process->Running());
}

TEST_F(RunModeTest, AnswersBadGatewayWhenTheDestinationRefuses) {
  const int closed_port = FreePort();
  auto process = StartListening();
  // curl reports the proxy's answer to CONNECT as http_connect and not as http_code, so the Curl
  // helper does not fit here.
  const CommandResult connect = RunCommand(
      {"curl", "-s", "-o", "/dev/null", "-w", "%{http_connect}", "--max-time", "5",
       "--proxytunnel", "--proxy", "http://" + Proxy(),
       "http://127.0.0.1:" + std::to_string(closed_port) + "/"});
  EXPECT_EQ(connect.out, "502");
  const CommandResult plain =
      Curl({"--proxy", "http://" + Proxy()}, "http://127.0.0.1:" + std::to_string(closed_port) + "/");
  EXPECT_EQ(plain.out, "502");
  // SOCKS5 has no HTTP status to compare, so curl's own exit code has to show the failure.
  EXPECT_NE(ExitCode(Curl({"--socks5", Proxy()},
                          "http://127.0.0.1:" + std::to_string(closed_port) + "/").status),
            0);
  EXPECT_TRUE(process->Running());
}

TEST_F(RunModeTest, StopSignalEndsItAndANextStartNeedsNoCleanUp) {
  for (const int stop_signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(stop_signal);
    LocalHttpServer origin;
    auto process = StartListening();
    EXPECT_EQ(Curl({"--proxytunnel", "--proxy", "http://" + Proxy()},
                   "http://127.0.0.1:" + std::to_string(origin.port()) + "/").out,
              "204");
    process->Signal(stop_signal);
    const std::optional<int> status = process->WaitExit(3000);
    ASSERT_TRUE(status.has_value());
    // SIGKILL cannot be caught, so there is no orderly exit code to expect; the port must be free
    // again all the same.
    if (stop_signal != SIGKILL) {
      EXPECT_EQ(ExitCode(*status), 0);
    }
    EXPECT_FALSE(AnyListenerOn(port_));
    // The temporary process lives until the end of this full expression, so it exists during the
    // wait and its owner is gone before the next round needs the port. The port has already
    // carried a connection by now, so this is a restart on a used port.
    EXPECT_TRUE(WaitForListener(*Start(), port_)) << "a next start on the same port failed";
  }
}

TEST_F(RunModeTest, RefusesToRunWithoutGeoFilesOrWithABrokenConfiguration) {
  TempDir empty_home;
  auto without_geo = Start({}, empty_home.path());
  const std::optional<int> status = without_geo->WaitExit(3000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(ExitCode(*status), 1);
  EXPECT_NE(without_geo->Stderr().find("geoip.dat"), std::string::npos);

  // Writes over the file that config_ names, so the next Start reads the text with the extra key.
  dir_.Write("mihomo.yaml", WithMixedPort(ReadFixture("smart_system_proxy.yaml"), port_) +
                                "unexpected: true\n");
  auto broken = Start();
  const std::optional<int> broken_status = broken->WaitExit(3000);
  ASSERT_TRUE(broken_status.has_value());
  EXPECT_EQ(ExitCode(*broken_status), 1);
  EXPECT_FALSE(AnyListenerOn(port_));
}

TEST_F(RunModeTest, ExitSwitchesEndTheRunWithExitCodeOne) {
  auto at_once = Start({{"FERROWYN_STANDIN_RUN", "exit-now"}});
  const std::optional<int> immediate = at_once->WaitExit(3000);
  ASSERT_TRUE(immediate.has_value());
  EXPECT_EQ(ExitCode(*immediate), 1);
  EXPECT_FALSE(AnyListenerOn(port_));

  // The delay leaves time to see the listener first, which shows that the exit ends a working run
  // and not a failed start.
  auto later = Start({{"FERROWYN_STANDIN_RUN", "exit-after-ms:1000"}});
  ASSERT_TRUE(WaitForListener(*later, port_));
  const std::optional<int> delayed = later->WaitExit(5000);
  ASSERT_TRUE(delayed.has_value());
  EXPECT_EQ(ExitCode(*delayed), 1);

  // Dies while the client still waits for a listener that never came.
  auto silent = Start({{"FERROWYN_STANDIN_RUN", "no-listen,exit-after-ms:300"}});
  const std::optional<int> silent_status = silent->WaitExit(3000);
  ASSERT_TRUE(silent_status.has_value());
  EXPECT_EQ(ExitCode(*silent_status), 1);
}

TEST_F(RunModeTest, ListenerSwitchesWithholdOrMisplaceTheListener) {
  auto never = Start({{"FERROWYN_STANDIN_RUN", "no-listen"}});
  EXPECT_FALSE(WaitForListener(*never, port_, 1000));
  // Without this check, a process that had died would also explain the absent listener.
  EXPECT_TRUE(never->Running());
  EXPECT_FALSE(AnyListenerOn(port_));
  // The three processes share one port, so each is dropped before the next one starts.
  never.reset();

  auto any = Start({{"FERROWYN_STANDIN_RUN", "listen-any"}});
  bool on_any = false;
  // Polls for at most 125 * 20 ms = 2.5 s, as the listener opens some time after the start.
  for (int i = 0; i < 125 && !on_any; ++i) {
    on_any = ListenerOwnedBy(any->pid(), port_, "00000000");
    ::usleep(20000);
  }
  EXPECT_TRUE(on_any);
  EXPECT_FALSE(ListenerOwnedBy(any->pid(), port_));
  any.reset();

  auto late = Start({{"FERROWYN_STANDIN_RUN", "listen-after-ms:1000"}});
  // 300 ms lie well inside the delay of 1000 ms. The second wait adds up to 2500 ms, so the
  // listener has to appear within about 2.8 s of the start.
  EXPECT_FALSE(WaitForListener(*late, port_, 300));
  EXPECT_TRUE(WaitForListener(*late, port_, 2500));
}

TEST_F(RunModeTest, StallSwitchAcceptsButNeverForwards) {
  LocalHttpServer origin;
  auto process = Start({{"FERROWYN_STANDIN_RUN", "stall"}});
  ASSERT_TRUE(WaitForListener(*process, port_));
  const CommandResult result =
      RunCommand({"curl", "-s", "-o", "/dev/null", "--max-time", "1", "--proxytunnel", "--proxy",
                  "http://" + Proxy(), "http://127.0.0.1:" + std::to_string(origin.port()) + "/"});
  EXPECT_EQ(ExitCode(result.status), 28) << "curl should time out";
  // No connection at all reached the origin, so the stall comes before the proxy connects onward.
  EXPECT_EQ(origin.Connections(), 0);
  EXPECT_TRUE(process->Running());
}

TEST_F(RunModeTest, UnknownSwitchIsRefused) {
  // The first item is valid on its own, so this also shows that one bad item refuses the whole
  // list.
  auto process = Start({{"FERROWYN_STANDIN_RUN", "no-listen,explode"}});
  const std::optional<int> status = process->WaitExit(3000);
  ASSERT_TRUE(status.has_value());
  // 2 differs from the 1 that the exit switches give, so a typing error cannot look like a planned
  // exit.
  EXPECT_EQ(ExitCode(*status), 2);
  EXPECT_NE(process->Stderr().find("explode"), std::string::npos);
}

}  // namespace
}  // namespace ferrowyn::standin::testing

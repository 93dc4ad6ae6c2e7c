// The real program with the test UI application: the single instance and its hand-over, the
// ways it ends, the watcher it starts, and the crash safety of a system-proxy connection (the
// mihomo stand-in and the dev server's probe endpoint).
#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "native/platform/durable_file.h"
#include "native/platform/tests/free_loopback_port.h"
#include "native/platform/tests/proc_scan.h"
#include "native/runner/runner_names.h"
#include "native/runner/tests/runner_sandbox.h"
#include "native/runner/window_finder.h"
#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn {
namespace {

namespace fs = std::filesystem;
using devserver_testing::DevServerProcess;
using proc_scan::ProcessAlive;
using proc_scan::ProcessesNaming;
using testing::RunnerSandbox;

// The command-line text of the watcher of the runner with this id.
std::string WatcherOf(uint32_t runner_pid) {
  // The arguments of a running process are separated by zero bytes, and the one after the id
  // closes the match: for runner 123 the text ends in "123\0", so the watcher of runner 1234 is
  // not taken for it.
  return std::string("--watch-parent") + '\0' + std::to_string(runner_pid) + '\0';
}

constexpr uint32_t kWaitMs = 15000;

// Polls until done holds or timeout_ms passed.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
  // The deadline is looked at only between calls, so a slow condition can overrun it.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A file that does not exist yet reads as an empty string, which lets callers poll a log before
// the program has created it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OarlightProgramTest : public ::testing::Test, public RunnerSandbox {
 protected:
  void SetUp() override {
    // The stand-in as the per-user mihomo, with its geo files.
    const fs::path bin = fs::path(LocalAppData()) / "Ferrowyn/bin";
    fs::create_directories(bin);
    const fs::path standin(MIHOMO_STANDIN_PATH);
    for (const char* name : {"mihomo", "geoip.dat", "geosite.dat"}) {
      // This overload throws if the link already exists, so the sandbox folder has to be new for
      // each test.
      fs::create_symlink(standin.parent_path() / name, bin / name);
    }
  }

  // Adds the log argument to whatever the caller passes, so that Log() reads what this runner
  // wrote. Runners started one after the other in a test share that file.
  std::unique_ptr<Process> StartRunner(std::vector<std::string> arguments,
                                       std::vector<std::string> environment = {}) {
    arguments.push_back("--log=" + LogPath());
    return Start(FERROWYN_TEST_OARLIGHT, std::move(arguments), environment);
  }
  std::string LogPath() const { return folder() / "ui.log"; }
  std::string Log() const { return ReadAll(LogPath()); }

  // The running program has its window (its command socket answers) and its watcher.
  bool Ready(Process& runner) {
    // Both signs are needed: the watcher is found by this runner's own id, while the window is
    // looked up by title and could belong to another instance in the same session folder.
    return WaitFor([&] {
      return ProcessesNaming(WatcherOf(runner.Id())).size() == 1 &&
             FindWindowByTitle(kMainWindowTitle, SessionFolder()).has_value();
    });
  }
  // Call this while the runner is alive, after Ready. The handle can then be waited on after the
  // runner has ended, when a search might no longer find the watcher. Null means that there was
  // not exactly one watcher or that it could not be opened.
  std::unique_ptr<Process> OpenWatcherOf(Process& runner) {
    const std::vector<uint32_t> ids = ProcessesNaming(WatcherOf(runner.Id()));
    if (ids.size() != 1) return nullptr;
    auto watcher = SystemProcessLauncher().Open(ids[0]);
    return watcher ? std::move(watcher).value() : nullptr;
  }
  // Matches on this sandbox's runtime folder, so a mihomo started from another sandbox is not
  // counted.
  std::vector<uint32_t> MihomoProcesses() { return ProcessesNaming(RuntimeFolder()); }
};

TEST_F(OarlightProgramTest, ASecondStartHandsOverAndExitsWithoutAWatcherOfItsOwn) {
  auto first = StartRunner({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(Ready(*first));

  auto second = StartRunner({});
  ASSERT_TRUE(second);
  EXPECT_EQ(ExitCodeWithin(*second, kWaitMs), 0);
  EXPECT_TRUE(ProcessesNaming(WatcherOf(second->Id())).empty());
  EXPECT_EQ(ProcessesNaming(WatcherOf(first->Id())).size(), 1u);
  // With a wait of 0 this is a plain look at the process: -1 means that it has not ended.
  EXPECT_EQ(ExitCodeWithin(*first, 0), -1);  // still running

  auto window = FindWindowByTitle(kMainWindowTitle, SessionFolder());
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->RequestExit());
  EXPECT_EQ(ExitCodeWithin(*first, kWaitMs), 0);
}

TEST_F(OarlightProgramTest, TheExitRequestAndSigtermEndTheProgramWithZeroAndItsWatcherFollows) {
  // Both rounds use the same sandbox. If the first runner had not given up the instance, the
  // second would hand over and exit without a watcher, and Ready would fail.
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "Ferrowyn.Exit");
    auto runner = StartRunner({});
    ASSERT_TRUE(runner);
    ASSERT_TRUE(Ready(*runner));
    auto watcher = OpenWatcherOf(*runner);
    ASSERT_TRUE(watcher);
    if (by_signal) {
      ASSERT_EQ(kill(static_cast<pid_t>(runner->Id()), SIGTERM), 0);
    } else {
      ASSERT_TRUE(FindWindowByTitle(kMainWindowTitle, SessionFolder())->RequestExit());
    }
    EXPECT_EQ(ExitCodeWithin(*runner, kWaitMs), 0);
    // The watcher has to end by itself once its runner is gone; nothing here signals it.
    EXPECT_TRUE(watcher->Wait(kWaitMs).ok());
  }
}

TEST_F(OarlightProgramTest, AWatcherStartedByHandLeavesTheRunnerAlone) {
  auto runner = StartRunner({});
  ASSERT_TRUE(runner);
  ASSERT_TRUE(Ready(*runner));
  auto time = runner->CreationTime();
  ASSERT_TRUE(time);
  const std::string id = std::to_string(runner->Id());
  // Another creation time; and the right one, whose ready event is gone with the handshake.
  for (const uint64_t claimed : {*time + 1, *time}) {
    auto watcher = Start(FERROWYN_TEST_OARLIGHT, {"--watch-parent", id, std::to_string(claimed)});
    ASSERT_TRUE(watcher);
    EXPECT_EQ(ExitCodeWithin(*watcher, kWaitMs), 1);
  }
  // Both refused watchers have ended by now, and the runner must still be up and able to take a
  // normal exit request.
  EXPECT_EQ(ExitCodeWithin(*runner, 0), -1);
  ASSERT_TRUE(FindWindowByTitle(kMainWindowTitle, SessionFolder())->RequestExit());
  EXPECT_EQ(ExitCodeWithin(*runner, kWaitMs), 0);
}

TEST_F(OarlightProgramTest, AWindowThatCannotBeMadeEndsTheProgramWithOne) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  const std::vector<Case> cases = {
      {"a UI application that cannot start", {"--fail-start"}, {}},
      // The environment has no DISPLAY.
      {"no display", {}, {"QT_QPA_PLATFORM=xcb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto runner = StartRunner(c.arguments, c.environment);
    ASSERT_TRUE(runner);
    EXPECT_EQ(ExitCodeWithin(*runner, kWaitMs), 1);
    // The instance is free again at once for the next start.
    auto next = Start(FERROWYN_TEST_OARLIGHT, {"--recover-proxy"});
    ASSERT_TRUE(next);
    // Recovery doubles as a probe for the instance: it ends with 0 when no instance is held and
    // with 1 while one is.
    EXPECT_EQ(ExitCodeWithin(*next, kWaitMs), 0);
  }
}

// Connected in system-proxy mode through the real program.
class OarlightCrashTest : public OarlightProgramTest {
 protected:
  // The server is a member, so it is already constructed here. A failed assertion in SetUp keeps
  // the test body from running, so no test connects without a probe endpoint.
  void SetUp() override {
    OarlightProgramTest::SetUp();
    ASSERT_TRUE(server_.ok()) << server_.error();
    SeedUserProxy();
  }

  std::vector<std::string> ConnectArguments() {
    return {"--connect-arg=address=exit.example.net",
            "--connect-arg=port=443",
            "--connect-arg=uuid=5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c",
            "--connect-arg=sni=www.example.com",
            "--connect-arg=public_key=PuBkEy",
            "--connect-arg=short_id=ab12",
            "--connect-arg=network=tcp",
            "--connect-arg=routing_mode=global",
            "--connect-arg=capture_mode=systemProxy"};
  }
  // Picks a free local port on every call, so call it once per runner and just before the start.
  std::vector<std::string> ProbeEnvironment() {
    return {"FERROWYN_TEST_PROBE_HOST=127.0.0.1",
            "FERROWYN_TEST_PROBE_PORT=" + std::to_string(server_.probe_port()),
            "FERROWYN_TEST_PROBE_CA=" + server_.ca_file(),
            "FERROWYN_TEST_LOCAL_PORT=" + std::to_string(testing::FreeLoopbackPort())};
  }
  // Being enabled is not enough, since the check also has to rule out the user's own server value.
  bool ProxyIsOurs() { return ProxyEnable() == 1u && ProxyServer() != "user.example:3128"; }

  DevServerProcess server_;
};

TEST_F(OarlightCrashTest, KilledWhileConnectedTheWatcherRestoresTheProxyAndMihomoDies) {
  std::vector<std::string> arguments = ConnectArguments();
  arguments.push_back("--invoke=connectReality");
  auto runner = StartRunner(arguments, ProbeEnvironment());
  ASSERT_TRUE(runner);
  ASSERT_TRUE(Ready(*runner));
  // Waits for any reply first and checks for success on the next line. A refused connection thus
  // fails at once with the log in the message, not after the full timeout.
  ASSERT_TRUE(WaitFor([&] { return Log().find("reply connectReality ") != std::string::npos; }));
  ASSERT_NE(Log().find("reply connectReality success"), std::string::npos) << Log();
  // These checks make the ones after the kill meaningful: the proxy, the config file and the
  // mihomo process are all there before they are expected to be gone.
  ASSERT_TRUE(ProxyIsOurs());
  ASSERT_TRUE(fs::exists(ConfigPath()));
  ASSERT_EQ(MihomoProcesses().size(), 1u);
  auto watcher = OpenWatcherOf(*runner);
  ASSERT_TRUE(watcher);

  // SIGKILL cannot be caught, so the runner gets no chance to clean up and whatever is put back is
  // the work of another process.
  ASSERT_EQ(kill(static_cast<pid_t>(runner->Id()), SIGKILL), 0);
  // The proxy, the journal and the config file are read once, without polling, so the watcher must
  // have finished first. Only the end of mihomo is polled for.
  ASSERT_TRUE(watcher->Wait(kWaitMs).ok());
  EXPECT_TRUE(UserProxyBack());
  EXPECT_FALSE(JournalExists());
  EXPECT_FALSE(fs::exists(ConfigPath()));
  EXPECT_TRUE(WaitFor([&] { return MihomoProcesses().empty(); }));
}

// Kills at random moments of a connect/disconnect loop. No run may leave the proxy enabled and
// pointing at our dead port, nor a journal, a mihomo.yaml or a mihomo, and every run ends with
// the user's own values back, even a kill between two writes of an apply or a restore.
TEST_F(OarlightCrashTest, KilledAtRandomMomentsNoRunLeavesOurProxyBehind) {
  constexpr int kRuns = 20;
  // The seed appears in each trace and in the final figures, so the same delays can be drawn
  // again, though the moment each kill hits still depends on the machine.
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 2000);
  std::map<std::string, int> phases;
  // These two counters and the phases are only reported, never asserted, because chance decides
  // how many kills land in each phase.
  int ours_at_kill = 0;
  int restored = 0;

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    // The fixture is a sandbox too, but its folders are not the ones used here. Helpers such as
    // Log(), Ready() and StartRunner() look at the fixture's folders, so the loop has to go
    // through fresh instead.
    RunnerSandbox fresh;
    // Each run in folders of its own.
    const fs::path bin = fs::path(fresh.LocalAppData()) / "Ferrowyn/bin";
    fs::create_directories(bin);
    const fs::path standin(MIHOMO_STANDIN_PATH);
    for (const char* name : {"mihomo", "geoip.dat", "geosite.dat"}) {
      fs::create_symlink(standin.parent_path() / name, bin / name);
    }
    fresh.SeedUserProxy();
    const std::string log = fresh.folder() / "ui.log";
    std::vector<std::string> arguments = ConnectArguments();
    // Connect and disconnect alternate up to 1000 times, far longer than the random delay, so the
    // loop is still going when the kill comes.
    for (const char* extra : {"--invoke=connectReality", "--invoke=disconnectTunnel",
                              "--sequential", "--repeat=1000", "--pause-ms=250"}) {
      arguments.push_back(extra);
    }
    arguments.push_back("--log=" + log);
    auto runner = fresh.Start(FERROWYN_TEST_OARLIGHT, arguments, ProbeEnvironment());
    ASSERT_TRUE(runner);
    // The watcher has confirmed before the window (and the engine) exist.
    ASSERT_TRUE(WaitFor([&] { return ProcessesNaming(WatcherOf(runner->Id())).size() == 1; }));
    auto watcher_ids = ProcessesNaming(WatcherOf(runner->Id()));
    // Opened before the kill, because the watcher may be gone by the time the test wants to wait
    // for it.
    auto watcher = SystemProcessLauncher().Open(watcher_ids[0]);
    ASSERT_TRUE(watcher);
    // The random delay counts from the first connect, so the time the program needs to start does
    // not use it up.
    ASSERT_TRUE(
        WaitFor([&] { return ReadAll(log).find("invoke connectReality") != std::string::npos; }));

    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    // Read just before the signal. The loop may change the setting in between, so this feeds the
    // figures and no expectation.
    const bool ours = fresh.ProxyEnable() == 1u;
    ASSERT_EQ(kill(static_cast<pid_t>(runner->Id()), SIGKILL), 0);
    // The log is read only after the process has ended, when no more lines can be added.
    ASSERT_TRUE(runner->Wait(kWaitMs).ok());
    const std::string seen = ReadAll(log);
    // The search starts before the final newline, or it would find that one and leave an empty
    // last line. For "a\nbc\n", with size 5, it starts at index 3, finds index 1 and yields
    // "bc\n". The log holds at least the first invoke line here, so size() - 2 cannot wrap around.
    const size_t last = seen.rfind('\n', seen.size() - 2);
    const std::string last_line = seen.substr(last == std::string::npos ? 0 : last + 1);
    // rfind with position 0 can match only at the start, so it is a prefix test. A last line that
    // fits none of the four, such as a reply without success, counts as "after a failure".
    const std::string phase =
        last_line.rfind("invoke connectReality", 0) == 0            ? "connecting"
        : last_line.rfind("reply connectReality success", 0) == 0   ? "connected"
        : last_line.rfind("invoke disconnectTunnel", 0) == 0        ? "disconnecting"
        : last_line.rfind("reply disconnectTunnel success", 0) == 0 ? "idle"
                                                                    : "after a failure";
    ++phases[phase];
    ours_at_kill += ours ? 1 : 0;

    ASSERT_TRUE((*watcher)->Wait(kWaitMs).ok());
    const std::string server = fresh.ProxyServer().value_or("");
    // Checked apart from the full restore below, since a proxy that is enabled but leads to a
    // closed local port would cut the user off.
    EXPECT_FALSE(fresh.ProxyEnable() == 1u && server.find("127.0.0.1:") != std::string::npos)
        << "left pointing at " << server;
    // In the message, 99 stands for a ProxyEnable value that is absent.
    EXPECT_TRUE(fresh.UserProxyBack())
        << "after a kill while " << phase << ": ProxyEnable " << fresh.ProxyEnable().value_or(99)
        << ", ProxyServer " << server;
    EXPECT_FALSE(fresh.JournalExists());
    EXPECT_FALSE(fs::exists(fresh.ConfigPath()));
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(fresh.RuntimeFolder()).empty(); }));
    restored += (ours && fresh.UserProxyBack()) ? 1 : 0;
  }

  std::ostringstream figures;
  figures << kRuns << " kills (seed " << seed << "):";
  for (const auto& [phase, count] : phases) figures << " " << phase << " " << count << ";";
  figures << " proxy ours at the kill " << ours_at_kill << ", put back by the watcher " << restored;
  std::cout << figures.str() << std::endl;
  // Also puts the figures into the test report, where they outlast the console output.
  RecordProperty("figures", figures.str());
}

}  // namespace
}  // namespace ferrowyn

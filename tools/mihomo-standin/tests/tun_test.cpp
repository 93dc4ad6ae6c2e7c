// The tun section: the adapter "Ferrowyn", its route to 1.1.1.1, and its removal. Each test runs
// the stand-in in a network namespace of its own, so the machine's routes are never touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/mihomo-standin/tests/standin_test_support.h"

namespace ferrowyn::standin::testing {
namespace {

// Tries the cheap checks first and creates a throwaway namespace last. The returned text becomes
// the skip message.
std::string WhyNamespacesAreUnavailable() {
  if (::geteuid() != 0) {
    return "needs root";
  }
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) {
    return "needs /dev/net/tun";
  }
  if (ExitCode(RunCommand({"unshare", "-n", "true"}).status) != 0) {
    return "cannot create a network namespace (unshare -n failed)";
  }
  return "";
}

class TunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = WhyNamespacesAreUnavailable();
    if (!why.empty()) {
      GTEST_SKIP() << "TUN tests skipped: " << why;
    }
    // The holder keeps the namespace alive after the stand-in has gone, so we can look inside.
    holder_ = std::make_unique<ChildProcess>(std::vector<std::string>{"unshare", "-n", "sleep", "600"});
    // The holder begins in the test's own namespace and leaves it only when unshare has done its
    // work. Until the two links differ, nsenter would join the machine's namespace and the
    // commands below would change its routes. The loop allows 250 steps of 20 ms, about 5 seconds.
    const std::string own = std::filesystem::read_symlink("/proc/self/ns/net").string();
    bool unshared = false;
    for (int i = 0; i < 250 && !unshared; ++i) {
      std::error_code error;
      const auto theirs =
          std::filesystem::read_symlink("/proc/" + std::to_string(holder_->pid()) + "/ns/net", error);
      unshared = !error && theirs.string() != own;
      if (!unshared) {
        ::usleep(20000);
      }
    }
    ASSERT_TRUE(unshared) << "the namespace holder did not start";
    ASSERT_EQ(ExitCode(InNamespace({"ip", "link", "set", "lo", "up"}).status), 0);
    port_ = FreePort();
    config_ = dir_.Write("mihomo.yaml", WithMixedPort(ReadFixture("global_tun.yaml"), port_));
  }

  std::vector<std::string> Enter(const std::vector<std::string>& command) const {
    // The "--" ends nsenter's own options, so that flags such as -d and -f reach the command. Only
    // the network namespace changes; file paths stay the same.
    std::vector<std::string> argv = {"nsenter", "-t", std::to_string(holder_->pid()), "-n", "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }

  CommandResult InNamespace(const std::vector<std::string>& command) const {
    return RunCommand(Enter(command));
  }

  // nsenter joins the namespace and execs, so the child is the stand-in itself.
  std::unique_ptr<ChildProcess> StartInNamespace(const std::map<std::string, std::string>& environment = {}) {
    // config_ is read at the time of the call, so a test can point it to another file before
    // starting a second process.
    return std::make_unique<ChildProcess>(
        Enter({StandinPath(), "-d", StandinHome(), "-f", config_}), environment);
  }

  bool RouteNamesAdapter() const {
    // Asks the kernel which way it would send a packet, so a missing route and a route through
    // another device both give false.
    return InNamespace({"ip", "route", "get", "1.1.1.1"}).out.find("dev Ferrowyn") !=
           std::string::npos;
  }

  bool AdapterUp() const {
    const CommandResult link = InNamespace({"ip", "-o", "link", "show", "Ferrowyn"});
    // The comma ties the match to the flag list, as in "<POINTOPOINT,NOARP,UP,LOWER_UP>"; neither
    // "LOWER_UP" nor "state UP" contains ",UP".
    return ExitCode(link.status) == 0 && link.out.find(",UP") != std::string::npos;
  }

  bool AdapterExists() const {
    return ExitCode(InNamespace({"ip", "link", "show", "Ferrowyn"}).status) == 0;
  }

  // The client waits up to 10 s for the route.
  bool WaitForRoute(ChildProcess& process) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A process that ends early stops the wait, so a failed start is reported without waiting the
    // full 10 seconds.
    while (std::chrono::steady_clock::now() < deadline && process.Running()) {
      if (RouteNamesAdapter()) {
        return true;
      }
      ::usleep(50000);
    }
    return false;
  }

  TempDir dir_;
  std::unique_ptr<ChildProcess> holder_;
  int port_ = 0;
  std::string config_;
};

TEST_F(TunTest, AdapterCarriesTheRouteTo1111AndIsGoneAfterTheProcess) {
  // SIGKILL cannot be handled, so in that round the adapter can only vanish because the kernel
  // closes the descriptor. Both rounds share one namespace, so the second also shows that the name
  // is free again.
  for (const int stop_signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(stop_signal);
    EXPECT_FALSE(RouteNamesAdapter());
    auto process = StartInNamespace();
    ASSERT_TRUE(WaitForRoute(*process)) << process->Stderr();
    EXPECT_TRUE(AdapterUp());
    EXPECT_TRUE(WaitForListener(*process, port_)) << "the mixed port opens in TUN mode too";

    process->Signal(stop_signal);
    // The end has to be awaited before looking, as the device lasts until the process's descriptor
    // is closed.
    ASSERT_TRUE(process->WaitExit(3000).has_value());
    EXPECT_FALSE(AdapterExists());
    EXPECT_FALSE(RouteNamesAdapter());
  }
}

TEST_F(TunTest, NoRouteSwitchLeavesTheAdapterUpWithoutTheRoute) {
  auto process = StartInNamespace({{"FERROWYN_STANDIN_RUN", "tun-no-route"}});
  // There is no route to wait for here, so the open port marks the end of the start. The adapter
  // is checked right after, which expects it to be up by then.
  ASSERT_TRUE(WaitForListener(*process, port_)) << process->Stderr();
  EXPECT_TRUE(AdapterUp());
  EXPECT_FALSE(RouteNamesAdapter());
}

TEST_F(TunTest, AdapterNameInUseStopsTheStart) {
  auto first = StartInNamespace();
  ASSERT_TRUE(WaitForRoute(*first)) << first->Stderr();
  // A different port keeps the two processes from clashing there, leaving the adapter name as the
  // conflict under test.
  config_ = dir_.Write("second.yaml", WithMixedPort(ReadFixture("global_tun.yaml"), FreePort()));
  auto second = StartInNamespace();
  const std::optional<int> status = second->WaitExit(3000);
  ASSERT_TRUE(status.has_value());
  // The exact code matters: a failed exec would give 127 and a death by signal -1.
  EXPECT_EQ(ExitCode(*status), 1);
  EXPECT_NE(second->Stderr().find("Ferrowyn"), std::string::npos) << second->Stderr();
  EXPECT_TRUE(RouteNamesAdapter()) << "the running one keeps its adapter";
}

}  // namespace
}  // namespace ferrowyn::standin::testing

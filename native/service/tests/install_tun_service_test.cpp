/*
 * Tests install and removal through RunTunServiceProgram, the way a command line reaches them,
 * with a fake service manager and a fake clock. Each test scripts the manager's status, handlers
 * or next failure, calls Run with a command-line tail, then checks the returned error number and
 * what the manager and clock recorded. Sleeps only move the fake clock, so the long waits cost no
 * real time.
 */
#include "native/service/install_tun_service.h"

#include <gtest/gtest.h>

#include "native/engine/path_join.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/service/tun_service_identity.h"
#include "native/service/tun_service_program.h"

namespace ferrowyn {
namespace {

// Written out instead of taken from kTunServiceName, so a change of the registered name makes
// these tests fail.
constexpr char kService[] = "FerrowynTun";

class InstallTunServiceTest : public ::testing::Test {
 protected:
  // Members are initialized before this body runs, so kImage is ready. By default the program is
  // thus the installed one and passes the path check.
  InstallTunServiceTest() { env_.SetExecutablePath(kImage); }

  // InstallRoot's service program, as this platform spells it.
  const std::string kImage = InstalledProgramPath(
      JoinPath(*FakeKnownFolders().ProgramFiles(), "Ferrowyn"), kServiceProgramName);

  // The service body is empty because these tests look only at install, removal and the choice
  // between them and the dispatcher.
  uint32_t Run(const std::string& tail) {
    env_.SetCommandLineTail(tail);
    return RunTunServiceProgram(deps_, [](ServiceHost&) {});
  }

  FakeServiceManager manager_;
  FakeProcessEnv env_;
  FakeKnownFolders known_folders_;
  ProgramFolders folders_{known_folders_, env_};
  FakeClock clock_;
  ServiceInstallDeps deps_{manager_, env_, folders_, clock_};
};

TEST_F(InstallTunServiceTest, InstallRegistersAndWaitsTenSecondsForTheStart) {
  manager_.SetStartHandler([this](const std::string& name) {
    // The exit code, the last value, is 0, so the result is the general "not active" error and not
    // a code from the service.
    manager_.SetStatus(name, {ServiceState::kStartPending, 7, 0});
    return OsStatus::Ok();
  });
  EXPECT_EQ(Run("--install"), win::kServiceNotActive) << "never left start pending";
  EXPECT_EQ(clock_.SleptMs(), 10000u) << "polled every 100 ms for 10 s";
  // The status is read before each sleep, and the loop ends when 10000 ms have passed: 10000 / 100
  // = 100 sleeps.
  EXPECT_EQ(clock_.SleepCalls(), 100u);

  auto config = manager_.QueryConfig(kService);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->binary_path, std::string("\"") + kImage + "\"");
  EXPECT_EQ(config->display_name, "Ferrowyn TUN");
  EXPECT_EQ(config->description, "Ferrowyn virtual network adapter and connection recovery.");
  EXPECT_EQ(config->start_type, ServiceStartType::kAutoStart);
}

TEST_F(InstallTunServiceTest, InstallResults) {
  // Running already: the start's 1056 counts as success.
  manager_.CreateService(kService, {"\"/old/path\"", "Ferrowyn TUN", "", ServiceStartType::kDemandStart});
  manager_.SetStatus(kService, {ServiceState::kRunning, 9, 0});
  EXPECT_EQ(Run("--install"), 0u);
  // The old path and the demand start are replaced even though the service was running.
  EXPECT_EQ(manager_.QueryConfig(kService)->binary_path, std::string("\"") + kImage + "\"");
  EXPECT_EQ(manager_.QueryConfig(kService)->start_type, ServiceStartType::kAutoStart);

  // Stopped during its start with an exit code: that code.
  manager_.SetStatus(kService, {});
  manager_.SetStartHandler([this](const std::string& name) {
    manager_.SetStatus(name, {ServiceState::kStopped, 0, 5});
    return OsStatus::Ok();
  });
  // This 5 is the service's own exit code passed through, not a refusal by the path check, which
  // uses the same number.
  EXPECT_EQ(Run("--install"), 5u);

  // A failing manager call is the result.
  manager_.FailNext("change_config", win::kAccessDenied);
  EXPECT_EQ(Run("--install"), win::kAccessDenied);
}

TEST_F(InstallTunServiceTest, OnlyTheInstalledProgramMayInstallOrRemove) {
  env_.SetExecutablePath("/tmp/copy/ferrowyn_service");
  EXPECT_EQ(Run("--install"), win::kAccessDenied);
  EXPECT_EQ(Run("--remove"), win::kAccessDenied);
  // The path check comes before the access check, so not even a query is made.
  EXPECT_TRUE(manager_.calls().empty()) << "the manager is not contacted";
  EXPECT_EQ(manager_.queries(), 0);
}

TEST_F(InstallTunServiceTest, RemoveResults) {
  // The manager is still empty here, and its "does not exist" answer counts as success.
  EXPECT_EQ(Run("--remove"), 0u) << "not installed";

  manager_.CreateService(kService, {});
  manager_.SetStatus(kService, {ServiceState::kRunning, 9, 0});
  // No control handler is set yet, so this relies on the fake's own handling of the stop to bring
  // the service to stopped.
  EXPECT_EQ(Run("--remove"), 0u);
  EXPECT_FALSE(manager_.registered(kService));

  // A service that ignores the stop: 20 s of polling, then 1053 and it stays.
  manager_.CreateService(kService, {});
  manager_.SetStatus(kService, {ServiceState::kRunning, 9, 0});
  // Accepts the stop but leaves the status at running, so only the time limit can end the wait.
  manager_.SetControlHandler([](const std::string&, ServiceControl, uint32_t) { return OsStatus::Ok(); });
  const uint64_t before = clock_.NowMs();
  EXPECT_EQ(Run("--remove"), win::kServiceRequestTimeout);
  // Measured as a difference because the clock is shared with the removal above.
  EXPECT_EQ(clock_.NowMs() - before, 20000u);
  EXPECT_TRUE(manager_.registered(kService));
}

TEST_F(InstallTunServiceTest, ACallerWithoutTheRightsIsRefusedBeforeAnythingHappens) {
  for (const char* tail : {"--remove", "--install"}) {
    SCOPED_TRACE(tail);
    manager_.CreateService(kService, {"\"/old/path\"", "Ferrowyn TUN", "",
                                      ServiceStartType::kDemandStart});
    // Set again for each tail, so both start from a running service with the old path.
    manager_.SetStatus(kService, {ServiceState::kRunning, 9, 0});
    manager_.FailNext("install_access", win::kAccessDenied);
    // Taken after the setup, so that the calls made by the setup itself aren't counted.
    const auto calls_before = manager_.calls().size();
    EXPECT_EQ(Run(tail), win::kAccessDenied);
    EXPECT_EQ(manager_.calls().size(), calls_before + 1) << "only the access check";
    EXPECT_TRUE(manager_.controls().empty()) << "no stop is sent";
    EXPECT_EQ(clock_.SleptMs(), 0u) << "no wait";
    // The old path and the running state show that neither the configuration nor the service was
    // touched.
    EXPECT_EQ(manager_.QueryConfig(kService)->binary_path, "\"/old/path\"");
    EXPECT_EQ(manager_.QueryStatus(kService)->state, ServiceState::kRunning);
  }
}

TEST_F(InstallTunServiceTest, OtherTailsGoToTheDispatcher) {
  // An option must match the whole tail exactly: a space before or after it, or upper case, is
  // enough to miss. No install or removal then starts, and the result is the dispatcher's failure
  // to connect.
  for (const char* tail : {"--install ", "--INSTALL", " --remove", ""}) {
    EXPECT_EQ(Run(tail), win::kFailedServiceControllerConnect) << "'" << tail << "'";
  }
  EXPECT_TRUE(manager_.calls().empty());
}

}  // namespace
}  // namespace ferrowyn

/*
 * Drives a ServiceRegistry on a temporary folder, with a small helper program as the service, and
 * checks the error codes, states and exit codes it gives. The fixture tests register the service
 * under one shared name, start it and then poll its status, because the helper reports its state
 * from its own process. Folder, tracked processes and registry belong to the fixture, so each of
 * these tests begins with no service registered. The last test uses no registry: it calls the
 * dispatcher in the test's own process with a fake environment.
 */
#include "native/platform/linux/service_registry_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/service_host.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_processes.h"

namespace ferrowyn {
namespace {

constexpr char kName[] = "TestService";

class ServiceRegistryTest : public ::testing::Test {
 protected:
  // Builds a command line such as "<helper>" normal TestService, with the program in quotes so
  // that a path with spaces stays one argument. The helper takes the mode from argv[1] and the
  // name from argv[2], and exits with 2 when either is absent.
  ServiceConfig Config(const std::string& mode) {
    ServiceConfig config;
    config.binary_path = std::string("\"") + FERROWYN_SERVICE_TEST_HELPER + "\" " + mode + " " +
                         kName;
    config.display_name = "Test Service";
    return config;
  }

  // Polls (real time) until the status leaves `state`; the last status seen.
  ServiceStatus WaitWhile(ServiceState state) {
    ServiceStatus status;
    // 1000 rounds of 10 ms limit the wait to roughly ten seconds. On a timeout the returned status
    // still holds `state`, so callers must check the state they expect.
    for (int i = 0; i < 1000; ++i) {
      auto queried = registry_.QueryStatus(kName);
      if (!queried) {
        // An ASSERT macro can't be used here because it returns without a value; the failure is
        // recorded and the last good status, or a default one, goes back.
        ADD_FAILURE() << "query failed: " << queried.error();
        return status;
      }
      status = *queried;
      if (status.state != state) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
  }

  // Members are built from top to bottom and destroyed in reverse. root_ reads the folder's path,
  // launcher_ is given services_, and registry_ is given both root_ and launcher_, so these lines
  // can't be reordered freely.
  testing::TempFolder root_folder_;
  const std::string root_ = root_folder_.path();
  testing::TestProcesses services_;  // ended before the registry's folder goes
  testing::TrackingLauncher launcher_{SystemProcessLauncher(), services_};
  ServiceRegistry registry_{root_, launcher_};
};

TEST_F(ServiceRegistryTest, RegistrationIsCreatedChangedAndDeleted) {
  EXPECT_EQ(registry_.QueryStatus(kName).error(), win::kServiceDoesNotExist);
  EXPECT_EQ(registry_.DeleteService(kName).error(), win::kServiceDoesNotExist);
  EXPECT_EQ(registry_.CheckInstallAccess(kName).error(), win::kServiceDoesNotExist);
  ASSERT_TRUE(registry_.CreateService(kName, Config("normal")));
  EXPECT_TRUE(registry_.CheckInstallAccess(kName));
  // A second create under the same name is refused even with an identical configuration; it does
  // not act as an update.
  EXPECT_EQ(registry_.CreateService(kName, Config("normal")).error(), win::kServiceExists);

  auto status = registry_.QueryStatus(kName);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ServiceState::kStopped);
  EXPECT_EQ(status->process_id, 0u);

  // Only the start type and the command line are passed, so the display name checked below must
  // survive from the create call.
  ASSERT_TRUE(registry_.ChangeConfig(kName, ServiceStartType::kAutoStart, "\"/x/y\""));
  ASSERT_TRUE(registry_.SetDescription(kName, "Does things."));
  auto config = registry_.QueryConfig(kName);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->binary_path, "\"/x/y\"");
  EXPECT_EQ(config->display_name, "Test Service");
  EXPECT_EQ(config->description, "Does things.");
  EXPECT_EQ(config->start_type, ServiceStartType::kAutoStart);
  EXPECT_EQ(registry_.SetDescription(kName, "two\nlines").error(), win::kInvalidParameter);

  EXPECT_EQ(registry_.ControlService(kName, ServiceControl::kStop).error(),
            win::kServiceNotActive);
  ASSERT_TRUE(registry_.DeleteService(kName));
  EXPECT_EQ(registry_.QueryStatus(kName).error(), win::kServiceDoesNotExist);
}

TEST_F(ServiceRegistryTest, StartRunStopThroughTheRegistry) {
  ASSERT_TRUE(registry_.CreateService(kName, Config("normal")));
  ASSERT_TRUE(registry_.StartService(kName));
  // StartService can return while the service is still starting; the helper reports kRunning
  // later, from its own process.
  ServiceStatus status = WaitWhile(ServiceState::kStartPending);
  ASSERT_EQ(status.state, ServiceState::kRunning);
  EXPECT_GT(status.process_id, 0u);
  EXPECT_EQ(registry_.StartService(kName).error(), win::kServiceAlreadyRunning);

  // The helper reports kAcceptStop | kAcceptPowerEvent. The power event therefore reaches its
  // handler, which answers 0, while shutdown is outside that mask and is refused.
  EXPECT_TRUE(registry_.ControlService(kName, ServiceControl::kPowerEvent, kPowerEventSuspend));
  EXPECT_EQ(registry_.ControlService(kName, ServiceControl::kShutdown).error(),
            win::kServiceCannotAcceptCtrl)
      << "the helper does not accept shutdown";
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  // Two waits are needed because the helper passes through kStopPending before kStopped. If the
  // first wait already sees kStopped, the second returns at its first query.
  status = WaitWhile(ServiceState::kRunning);
  status = WaitWhile(ServiceState::kStopPending);
  EXPECT_EQ(status.state, ServiceState::kStopped);
  EXPECT_EQ(status.process_id, 0u);
  EXPECT_EQ(status.win32_exit_code, 0u);
  EXPECT_EQ(registry_.ControlService(kName, ServiceControl::kStop).error(),
            win::kServiceNotActive);
  EXPECT_TRUE(services_.WaitAll(10000)) << "the process ends after it reported stopped";
}

TEST_F(ServiceRegistryTest, ExitCodesOfServicesThatDoNotRun) {
  struct Case {
    const char* mode;
    uint32_t exit_code;
  };
  // fail-start reports exit code 5 itself, and that number must come through unchanged. crash
  // calls _exit(3) without any report, and the expected code is then kProcessAborted, not the 3 of
  // the process.
  for (const Case& c : {Case{"fail-start", 5}, Case{"crash", win::kProcessAborted}}) {
    ASSERT_TRUE(registry_.CreateService(kName, Config(c.mode))) << c.mode;
    ASSERT_TRUE(registry_.StartService(kName));
    ServiceStatus status = WaitWhile(ServiceState::kStartPending);
    EXPECT_EQ(status.state, ServiceState::kStopped) << c.mode;
    EXPECT_EQ(status.win32_exit_code, c.exit_code) << c.mode;
    // Both rounds use the same name, so the next create would fail with kServiceExists without
    // this delete.
    ASSERT_TRUE(registry_.DeleteService(kName));
  }
  // Creating a service does not require its program to exist; the missing file only shows when it
  // is started, as an error of StartService itself rather than as a stopped status.
  ServiceConfig missing = Config("normal");
  missing.binary_path = "\"" + root_ + "/no-such-program\"";
  ASSERT_TRUE(registry_.CreateService(kName, missing));
  EXPECT_EQ(registry_.StartService(kName).error(), win::kFileNotFound);
}

TEST_F(ServiceRegistryTest, ADeletedRunningServiceGoesWhenItStops) {
  ASSERT_TRUE(registry_.CreateService(kName, Config("normal")));
  ASSERT_TRUE(registry_.StartService(kName));
  ASSERT_EQ(WaitWhile(ServiceState::kStartPending).state, ServiceState::kRunning);
  // Deleting a running service succeeds but leaves it registered until it stops. Until then the
  // name is taken: a second delete and a new create both get kServiceMarkedForDelete.
  ASSERT_TRUE(registry_.DeleteService(kName));
  EXPECT_EQ(registry_.DeleteService(kName).error(), win::kServiceMarkedForDelete);
  EXPECT_EQ(registry_.CreateService(kName, Config("normal")).error(),
            win::kServiceMarkedForDelete);
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  // WaitWhile would count the failing query as a test failure, but here that failure is the
  // awaited result, so the loop polls by hand with the same limit.
  OsResult<ServiceStatus> status = registry_.QueryStatus(kName);
  for (int i = 0; i < 1000 && status.ok(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = registry_.QueryStatus(kName);
  }
  EXPECT_EQ(status.error(), win::kServiceDoesNotExist);
}

TEST_F(ServiceRegistryTest, AServiceStartedAgainTakesControlsWhileItsLastProcessStillEnds) {
  // "slow-exit" lingers after it reported stopped.
  ASSERT_TRUE(registry_.CreateService(kName, Config("slow-exit")));
  ASSERT_TRUE(registry_.StartService(kName));
  ServiceStatus status = WaitWhile(ServiceState::kStartPending);
  ASSERT_EQ(status.state, ServiceState::kRunning);
  // Opened while the first process is the current one, because the status gives process id 0 once
  // the service has stopped and a later start reports another process.
  auto first = SystemProcessLauncher().Open(status.process_id);
  ASSERT_TRUE(first);
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  WaitWhile(ServiceState::kRunning);
  ASSERT_EQ(WaitWhile(ServiceState::kStopPending).state, ServiceState::kStopped);

  // The helper sleeps 500 ms after reporting kStopped, so this start is meant to overlap with the
  // first process, which is still ending.
  ASSERT_TRUE(registry_.StartService(kName));
  ASSERT_EQ(WaitWhile(ServiceState::kStartPending).state, ServiceState::kRunning);
  // Waiting here puts the end of the first process before the stop below. Without it, the stop
  // could succeed before that end had any chance to disturb the second process.
  ASSERT_TRUE((*first)->Wait(10000)) << "the first process has ended";
  EXPECT_TRUE(registry_.ControlService(kName, ServiceControl::kStop))
      << "the end of the first process left the second one's controls alone";
}

TEST_F(ServiceRegistryTest, AServiceThatIgnoresStopKeepsRunning) {
  ASSERT_TRUE(registry_.CreateService(kName, Config("ignore-stop")));
  ASSERT_TRUE(registry_.StartService(kName));
  ASSERT_EQ(WaitWhile(ServiceState::kStartPending).state, ServiceState::kRunning);
  // The control call succeeds although nothing stops: the helper's handler answers 0 in this mode
  // too, and only skips the report and the stop flag.
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  // There is no state change to poll for, so a fixed pause is used. In normal mode the helper
  // checks its stop flag every 5 ms, so 200 ms leaves ample time for a wrong stop to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(registry_.QueryStatus(kName)->state, ServiceState::kRunning);
}

TEST(ServiceDispatcher, WithoutTheManagersMarkerFailsToConnect) {
  FakeProcessEnv console;  // started by hand
  bool ran = false;
  EXPECT_EQ(RunServiceDispatcher(kName, [&](ServiceHost&) { ran = true; }, console),
            win::kFailedServiceControllerConnect);
  // A marker alone is not enough: it must name the service being dispatched. `ran` is shared by
  // both attempts, so the check at the end covers the two together.
  FakeProcessEnv other;
  other.SetVariable("FERROWYN_SCM_SERVICE", "AnotherService");
  EXPECT_EQ(RunServiceDispatcher(kName, [&](ServiceHost&) { ran = true; }, other),
            win::kFailedServiceControllerConnect);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ferrowyn

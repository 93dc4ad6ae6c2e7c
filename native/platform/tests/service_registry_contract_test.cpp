#include "native/platform/linux/service_registry_linux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/service_host.h"

namespace ferrowyn {
namespace {

constexpr char kName[] = "TestService";

class ServiceRegistryTest : public ::testing::Test {
 protected:
  static std::string MakeRoot() {
    char pattern[] = "/tmp/ferrowyn-scm-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
  }
  ~ServiceRegistryTest() override {
    // No helper may outlive its test.
    if (auto status = registry_.QueryStatus(kName); status && status->process_id != 0) {
      kill(static_cast<pid_t>(status->process_id), SIGKILL);
    }
    std::filesystem::remove_all(root_);
  }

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
    for (int i = 0; i < 1000; ++i) {
      auto queried = registry_.QueryStatus(kName);
      if (!queried) {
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

  std::string root_ = MakeRoot();
  ServiceRegistry registry_{root_, SystemProcessLauncher()};
};

TEST_F(ServiceRegistryTest, RegistrationIsCreatedChangedAndDeleted) {
  ASSERT_FALSE(root_.empty());
  EXPECT_EQ(registry_.QueryStatus(kName).error(), win::kServiceDoesNotExist);
  EXPECT_EQ(registry_.DeleteService(kName).error(), win::kServiceDoesNotExist);
  ASSERT_TRUE(registry_.CreateService(kName, Config("normal")));
  EXPECT_EQ(registry_.CreateService(kName, Config("normal")).error(), win::kServiceExists);

  auto status = registry_.QueryStatus(kName);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ServiceState::kStopped);
  EXPECT_EQ(status->process_id, 0u);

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
  ServiceStatus status = WaitWhile(ServiceState::kStartPending);
  ASSERT_EQ(status.state, ServiceState::kRunning);
  EXPECT_GT(status.process_id, 0u);
  EXPECT_EQ(registry_.StartService(kName).error(), win::kServiceAlreadyRunning);

  EXPECT_TRUE(registry_.ControlService(kName, ServiceControl::kPowerEvent, kPowerEventSuspend));
  EXPECT_EQ(registry_.ControlService(kName, ServiceControl::kShutdown).error(),
            win::kServiceCannotAcceptCtrl)
      << "the helper does not accept shutdown";
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  status = WaitWhile(ServiceState::kRunning);
  status = WaitWhile(ServiceState::kStopPending);
  EXPECT_EQ(status.state, ServiceState::kStopped);
  EXPECT_EQ(status.process_id, 0u);
  EXPECT_EQ(status.win32_exit_code, 0u);
  EXPECT_EQ(registry_.ControlService(kName, ServiceControl::kStop).error(),
            win::kServiceNotActive);
}

TEST_F(ServiceRegistryTest, ExitCodesOfServicesThatDoNotRun) {
  struct Case {
    const char* mode;
    uint32_t exit_code;
  };
  for (const Case& c : {Case{"fail-start", 5}, Case{"crash", win::kProcessAborted}}) {
    ASSERT_TRUE(registry_.CreateService(kName, Config(c.mode))) << c.mode;
    ASSERT_TRUE(registry_.StartService(kName));
    ServiceStatus status = WaitWhile(ServiceState::kStartPending);
    EXPECT_EQ(status.state, ServiceState::kStopped) << c.mode;
    EXPECT_EQ(status.win32_exit_code, c.exit_code) << c.mode;
    ASSERT_TRUE(registry_.DeleteService(kName));
  }
  ServiceConfig missing = Config("normal");
  missing.binary_path = "\"" + root_ + "/no-such-program\"";
  ASSERT_TRUE(registry_.CreateService(kName, missing));
  EXPECT_EQ(registry_.StartService(kName).error(), win::kFileNotFound);
}

TEST_F(ServiceRegistryTest, ADeletedRunningServiceGoesWhenItStops) {
  ASSERT_TRUE(registry_.CreateService(kName, Config("normal")));
  ASSERT_TRUE(registry_.StartService(kName));
  ASSERT_EQ(WaitWhile(ServiceState::kStartPending).state, ServiceState::kRunning);
  ASSERT_TRUE(registry_.DeleteService(kName));
  EXPECT_EQ(registry_.DeleteService(kName).error(), win::kServiceMarkedForDelete);
  EXPECT_EQ(registry_.CreateService(kName, Config("normal")).error(),
            win::kServiceMarkedForDelete);
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  OsResult<ServiceStatus> status = registry_.QueryStatus(kName);
  for (int i = 0; i < 1000 && status.ok(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = registry_.QueryStatus(kName);
  }
  EXPECT_EQ(status.error(), win::kServiceDoesNotExist);
}

TEST_F(ServiceRegistryTest, AServiceThatIgnoresStopKeepsRunning) {
  ASSERT_TRUE(registry_.CreateService(kName, Config("ignore-stop")));
  ASSERT_TRUE(registry_.StartService(kName));
  ASSERT_EQ(WaitWhile(ServiceState::kStartPending).state, ServiceState::kRunning);
  ASSERT_TRUE(registry_.ControlService(kName, ServiceControl::kStop));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(registry_.QueryStatus(kName)->state, ServiceState::kRunning);
}

TEST(ServiceDispatcher, WithoutTheManagersMarkerFailsToConnect) {
  FakeProcessEnv console;  // started by hand
  bool ran = false;
  EXPECT_EQ(RunServiceDispatcher(kName, [&](ServiceHost&) { ran = true; }, console),
            win::kFailedServiceControllerConnect);
  FakeProcessEnv other;
  other.SetVariable("FERROWYN_SCM_SERVICE", "AnotherService");
  EXPECT_EQ(RunServiceDispatcher(kName, [&](ServiceHost&) { ran = true; }, other),
            win::kFailedServiceControllerConnect);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ferrowyn

// ferrowyn_service's --install and --remove end to end, through our service registry. The
// services that run here are the test build of the program, whose pipe takes a name of the
// test's own; the shipped program runs only inside a network namespace, where its pipe's real
// name is the test's alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "native/engine/tun_protocol.h"
#include "native/platform/linux/service_registry_linux.h"
#include "native/platform/pipe_client.h"
#include "native/platform/process.h"
#include "native/platform/tests/proc_scan.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_processes.h"
#include "native/service/tests/line_child.h"

namespace ferrowyn {
namespace {

// Set in the copy of the test that runs inside a network namespace.
constexpr char kInsideVariable[] = "FERROWYN_COMMAND_LINE_TEST_INSIDE";

// Gives each test a private install root, data root and service registry under one temporary
// folder, with the test build copied in as the installed program. Programs started by Run learn
// these places from their environment, while registry_ reads the same registry folder directly, so
// a test can compare an exit code with what was really registered.
class ServiceCommandLineTest : public ::testing::Test {
 protected:
  ServiceCommandLineTest() {
    std::filesystem::create_directories(root_ + "/pf/Ferrowyn");
    std::filesystem::create_directories(root_ + "/pd");
    std::filesystem::copy_file(FERROWYN_SERVICE_TEST_BUILD, installed_);
  }
  ~ServiceCommandLineTest() override {
    // Harmless after a test that already removed the service: --remove exits with 0 when nothing
    // is installed.
    Run(installed_, "--remove");
    // The service's process ends a moment after it reported stopped, and before its folder goes.
    for (uint32_t id : proc_scan::ProcessesNaming(installed_)) {
      // The registry's programs started the service, not this fixture, so its process is found by
      // the installed path and added by id for WaitAll to cover.
      processes_.AddById(SystemProcessLauncher(), id);
    }
    EXPECT_TRUE(processes_.WaitAll(10000)) << "a process of the test still runs";
  }

  // The program's exit code (Linux keeps its low 8 bits).
  uint32_t Run(const std::string& program, const std::string& tail,
               std::vector<std::string> environment = {}) {
    ProcessStartOptions options{program, {tail}, "", false};
    // The fixture's variables are appended to the caller's, so a test passes only its extras, such
    // as the clock lapse.
    environment.insert(
        environment.end(),
        {"FERROWYN_PROGRAM_FILES=" + root_ + "/pf", "FERROWYN_PROGRAM_DATA=" + root_ + "/pd",
         "FERROWYN_SCM_ROOT=" + root_ + "/scm",
         "FERROWYN_TUN_PIPE=" + pipe_name_});
    auto process = launcher_.StartWithEnvironment(options, environment);
    EXPECT_TRUE(process);
    EXPECT_TRUE((*process)->Wait(60000));
    return (*process)->ExitCode().value();
  }

  // Whether the pipe `name` takes a client now (the service refuses this test at once).
  static bool PipeAnswers(const std::string& name) {
    auto connection = SystemPipeClient().Open(name, 1000);
    // Opening is the whole check; no reply is read, so a refusal still counts as an answer.
    return connection.ok();
  }

  // Order matters from here on: root_ is built from folder_, installed_ from root_, and registry_
  // from root_ and launcher_. Destruction runs backwards, so the folder outlives everything that
  // uses it.
  const std::string pipe_name_ = "Ferrowyn.CommandLineTest." + std::to_string(getpid());
  testing::TempFolder folder_;
  const std::string root_ = folder_.path();
  const std::string installed_ = root_ + "/pf/Ferrowyn/ferrowyn_service";
  testing::TestProcesses processes_;  // ended before the folder goes
  testing::TrackingLauncher launcher_{SystemProcessLauncher(), processes_};
  ServiceRegistry registry_{root_ + "/scm", launcher_};
};

TEST_F(ServiceCommandLineTest, InstallStartsRemoveStopsAndDeletes) {
  EXPECT_EQ(Run(installed_, "--remove"), 0u) << "not installed";
  ASSERT_EQ(Run(installed_, "--install"), 0u);
  auto status = registry_.QueryStatus("FerrowynTun");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ServiceState::kRunning);
  EXPECT_GT(status->process_id, 0u);
  EXPECT_EQ(registry_.QueryConfig("FerrowynTun")->binary_path, "\"" + installed_ + "\"");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/pd/FerrowynTun"));

  // A second install over a running service must succeed too, so the command can be repeated.
  EXPECT_EQ(Run(installed_, "--install"), 0u) << "already running";
  EXPECT_EQ(Run(installed_, "--remove"), 0u);
  EXPECT_EQ(registry_.QueryStatus("FerrowynTun").error(), win::kServiceDoesNotExist);
}

// Runs twice: the outer pass only starts this binary again under unshare and reports its exit
// code, and the inner pass does the real checks.
TEST_F(ServiceCommandLineTest, TheShippedProgramServesThePipesOwnNameWhateverItsEnvironment) {
  if (std::getenv(kInsideVariable) == nullptr) {
    if (geteuid() != 0 || testing::RunToEnd({"unshare", "-n", "true"}, 10000, true) != 0) {
      GTEST_SKIP() << "needs a network namespace of its own (root and unshare -n)";
    }
    // The same test again inside the namespace, where the pipe's real name is ours alone.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Resolved here, in this process: handed on as it is, the link would name unshare's own image
    // by the time unshare runs it.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child inherits this and takes the inner branch; without it, it would start yet another
    // copy of itself.
    setenv(kInsideVariable, "1", 1);
    const int code = testing::RunToEnd(
        {"unshare", "-n", "--", self,
         std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
        120000);
    // Cleared again so that later tests in this process are not mistaken for inner runs.
    unsetenv(kInsideVariable);
    EXPECT_EQ(code, 0) << "the run inside the network namespace failed (its output is above)";
    return;
  }
  // The constructor has already put the test build at this path, hence the overwrite.
  std::filesystem::copy_file(FERROWYN_SERVICE_BINARY, installed_,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(Run(installed_, "--install"), 0u);
  EXPECT_TRUE(PipeAnswers(std::string(kTunPipeName)));
  // Run still passes FERROWYN_TUN_PIPE with this name, so a pipe answering here would mean that
  // the shipped program obeyed it.
  EXPECT_FALSE(PipeAnswers(pipe_name_)) << "the test build's switch renamed the shipped pipe";
}

TEST_F(ServiceCommandLineTest, ACopyElsewhereOrAnotherTailIsRefused) {
  EXPECT_EQ(Run(FERROWYN_SERVICE_BINARY, "--install"), win::kAccessDenied);
  EXPECT_EQ(registry_.QueryStatus("FerrowynTun").error(), win::kServiceDoesNotExist);
  // The trailing space makes this a different argument, so nothing is installed. The Win32 code is
  // 1063, of which Linux keeps 1063 - 4 * 256 = 39, hence the mask.
  EXPECT_EQ(Run(installed_, "--install "), win::kFailedServiceControllerConnect & 0xFF);
}

// Each case spoils one thing about the data folder or its runtime folder, and the install must
// then report the service's failure to start. The service stays registered between cases, so every
// case after the first also installs over an existing entry.
TEST_F(ServiceCommandLineTest, AnUnsafeDataFolderStopsTheStartWithExitCode5) {
  namespace fs = std::filesystem;
  const std::string data = root_ + "/pd/FerrowynTun";
  const std::string elsewhere = root_ + "/elsewhere";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"data folder is a link", [&] { fs::create_directory_symlink(elsewhere, data); }},
      {"runtime folder is a link",
       [&] {
         // A real folder owned by root, so the link inside it is the only thing wrong.
         fs::create_directory(data);
         fs::create_directory_symlink(elsewhere, data + "/runtime");
       }},
      {"data folder owned by an ordinary user",
       [&] {
         fs::create_directory(data);
         ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
       }},
      {"runtime folder owned by an ordinary user",
       [&] {
         // Only the runtime folder is given away below; its parent keeps root as owner.
         fs::create_directories(data + "/runtime");
         ASSERT_EQ(chown((data + "/runtime").c_str(), 65534, 65534), 0);
       }},
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the folders must belong to another user";
  // The links need a real target, or a start could fail just because the folder is missing.
  fs::create_directories(elsewhere);
  for (const Case& unsafe : cases) {
    SCOPED_TRACE(unsafe.name);
    // Removes a link itself and not what it points to, so elsewhere survives for the next case.
    fs::remove_all(data);
    unsafe.make();
    EXPECT_EQ(Run(installed_, "--install"), win::kAccessDenied) << "the service's own exit code";
    auto status = registry_.QueryStatus("FerrowynTun");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, ServiceState::kStopped);
    // The same code must arrive by two ways: as the installer's exit code and in the registry's
    // record of the stopped service.
    EXPECT_EQ(status->win32_exit_code, win::kAccessDenied);
  }
}

TEST_F(ServiceCommandLineTest, RemovingAServiceThatIgnoresStopGivesUpAfter20Seconds) {
  // The test build's clock lets 20 s of polling pass 100 times faster.
  ServiceConfig stubborn;
  // The helper is registered under the product's service name, so --remove addresses it as if it
  // were the real service.
  stubborn.binary_path =
      std::string("\"") + FERROWYN_SERVICE_TEST_HELPER + "\" ignore-stop FerrowynTun";
  ASSERT_TRUE(registry_.CreateService("FerrowynTun", stubborn));
  ASSERT_TRUE(registry_.StartService("FerrowynTun"));
  OsResult<ServiceStatus> status = registry_.QueryStatus("FerrowynTun");
  // Waits up to 500 * 10 ms = 5 s of real time for the helper to leave the start-pending state;
  // any other state ends the loop at once.
  for (int i = 0; i < 500 && status && status->state == ServiceState::kStartPending; ++i) {
    usleep(10000);
    status = registry_.QueryStatus("FerrowynTun");
  }
  ASSERT_TRUE(status);
  ASSERT_EQ(status->state, ServiceState::kRunning);

  const auto before = std::chrono::steady_clock::now();
  // With a lapse of 100, the 20 s wait takes about 0.2 s. The Win32 timeout code 1053 comes back
  // as 1053 - 1024 = 29.
  EXPECT_EQ(Run(installed_, "--remove", {"FERROWYN_TEST_CLOCK_LAPSE=100"}),
            win::kServiceRequestTimeout & 0xFF);
  // The limit lies below 20 s, so a wait at normal speed would fail here, yet it leaves room for
  // slow process starts.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15))
      << "the waits were shortened, not the time they count";
  status = registry_.QueryStatus("FerrowynTun");
  ASSERT_TRUE(status) << "still registered";
  // Giving up must leave the service as it was: still registered and still running.
  EXPECT_EQ(status->state, ServiceState::kRunning);

  // So that the clean-up's remove is quick.
  kill(static_cast<pid_t>(status->process_id), SIGKILL);
}

}  // namespace
}  // namespace ferrowyn

// ferrowyn_service's --install and --remove end to end under the system's Service Control
// Manager, and the pipe server's client check against real runner processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "native/engine/path_join.h"
#include "native/platform/known_folders.h"
#include "native/platform/process.h"
#include "native/platform/service_manager.h"
#include "native/platform/tests/temp_folder.h"
#include "native/service/tun_service_identity.h"

namespace ferrowyn {
namespace {

namespace fs = std::filesystem;

// Installs, queries and removes the service through the system's own manager, using the real
// Program Files and ProgramData folders. Tests therefore share one service name and one install
// folder, and must not run at the same time as each other. The fixture copies the program in and
// afterwards removes the service and its data folder. Tests start the program as a child process,
// then compare its exit code with what the manager reports; the last one also starts client
// programs from several paths.
constexpr char kService[] = "FerrowynTun";

// Copies the program into the real install folder before each test. That folder is not deleted
// afterwards, so a test must remove whatever else it puts there.
class ServiceCommandLineTest : public ::testing::Test {
 protected:
  ServiceCommandLineTest() {
    fs::create_directories(install_root_);
    // A copy from an earlier test may still be there, because the destructor leaves it in place.
    fs::copy_file(FERROWYN_SERVICE_BINARY, installed_, fs::copy_options::overwrite_existing);
  }
  // Wine gives every file its one user as owner, so a data folder left by an earlier service
  // fails the owner check of the next start: each test begins without one.
  ~ServiceCommandLineTest() override {
    // Comes before the data folder is deleted, so that a running service is told to stop first.
    Run(installed_, {"--remove"});
    // The overload with an error code keeps a failed deletion from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(JoinPath(*SystemKnownFolders().ProgramData(), "FerrowynTun"), ignored);
  }

  // The program's exit code.
  static uint32_t Run(const std::string& program, const std::vector<std::string>& arguments) {
    auto process = SystemProcessLauncher().Start({program, arguments, "", false});
    EXPECT_TRUE(process) << program << ": " << process.error();
    // A program that did not start has no process to wait for; this value differs from the exit
    // codes the tests expect, so the caller's check fails as well.
    if (!process) return 0xFFFFFFFFu;
    EXPECT_TRUE((*process)->Wait(60000));
    // The full 32-bit code comes back on Windows, so callers compare without a mask.
    return (*process)->ExitCode().value();
  }

  OsResult<ServiceStatus> Status() { return SystemServiceManager().QueryStatus(kService); }

  std::string install_root_ = JoinPath(*SystemKnownFolders().ProgramFiles(), "Ferrowyn");
  // Built from install_root_, which must stay declared above it.
  std::string installed_ = InstalledProgramPath(install_root_, kServiceProgramName);
};

TEST_F(ServiceCommandLineTest, InstallStartsRemoveStopsAndDeletes) {
  EXPECT_EQ(Run(installed_, {"--remove"}), 0u) << "not installed";
  // Before the install, the access check reports the missing service; after it, the same call must
  // succeed.
  EXPECT_EQ(SystemServiceManager().CheckInstallAccess(kService).error(),
            win::kServiceDoesNotExist);
  ASSERT_EQ(Run(installed_, {"--install"}), 0u);
  EXPECT_TRUE(SystemServiceManager().CheckInstallAccess(kService)) << "Wine's user may do all";
  auto status = Status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ServiceState::kRunning);
  EXPECT_GT(status->process_id, 0u);
  auto config = SystemServiceManager().QueryConfig(kService);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->binary_path, "\"" + installed_ + "\"");
  EXPECT_EQ(config->display_name, "Ferrowyn TUN");
  EXPECT_EQ(config->description, "Ferrowyn virtual network adapter and connection recovery.");
  EXPECT_EQ(config->start_type, ServiceStartType::kAutoStart);
  EXPECT_TRUE(fs::is_directory(JoinPath(*SystemKnownFolders().ProgramData(), "FerrowynTun")));

  EXPECT_EQ(Run(installed_, {"--install"}), 0u) << "already running: 1056 counts as success";
  EXPECT_EQ(Run(installed_, {"--remove"}), 0u);
  EXPECT_EQ(Status().error(), win::kServiceDoesNotExist);
}

// Starts from an entry with another path, manual start and an empty description, and expects the
// install to rewrite all three instead of keeping the existing entry.
TEST_F(ServiceCommandLineTest, InstallOverAnotherPathAndManualStartWritesBoth) {
  ServiceConfig old{"\"C:\\old\\ferrowyn_service.exe\"", "Ferrowyn TUN", "",
                    ServiceStartType::kDemandStart};
  ASSERT_TRUE(SystemServiceManager().CreateService(kService, old));
  ASSERT_EQ(Run(installed_, {"--install"}), 0u);
  auto config = SystemServiceManager().QueryConfig(kService);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->binary_path, "\"" + installed_ + "\"");
  EXPECT_EQ(config->start_type, ServiceStartType::kAutoStart);
  EXPECT_EQ(config->description, "Ferrowyn virtual network adapter and connection recovery.");
}

TEST_F(ServiceCommandLineTest, ACopyElsewhereIsRefusedWithoutTouchingTheManager) {
  testing::TempFolder elsewhere;
  const std::string copy = InstalledProgramPath(elsewhere.path(), kServiceProgramName);
  fs::copy_file(FERROWYN_SERVICE_BINARY, copy);
  EXPECT_EQ(Run(copy, {"--install"}), win::kAccessDenied);
  // The refusal must come before anything is registered.
  EXPECT_EQ(Status().error(), win::kServiceDoesNotExist);
}

TEST_F(ServiceCommandLineTest, AnotherTailGoesToTheDispatcherWhichFailsFromAConsole) {
  // The options are matched exactly: a trailing space or capitals make another argument.
  for (const char* tail : {"--install ", "--INSTALL", ""}) {
    std::vector<std::string> arguments;
    // The empty entry stands for no argument at all, which is not the same as passing an empty
    // string.
    if (*tail != '\0') arguments.push_back(tail);
    EXPECT_EQ(Run(installed_, arguments), win::kFailedServiceControllerConnect) << tail;
  }
  EXPECT_EQ(Status().error(), win::kServiceDoesNotExist);
}

// The running service answers only the runner installed beside it: its image path compared
// without case, as Windows compares file names.
TEST_F(ServiceCommandLineTest, OnlyInstallRootsRunnerIsServed) {
  ASSERT_EQ(Run(installed_, {"--install"}), 0u);
  const std::string runner = InstalledProgramPath(install_root_, kRunnerProgramName);
  fs::copy_file(FERROWYN_TUN_STATUS_CLIENT, runner, fs::copy_options::overwrite_existing);
  testing::TempFolder elsewhere;
  const std::string copy = InstalledProgramPath(elsewhere.path(), kRunnerProgramName);
  fs::copy_file(FERROWYN_TUN_STATUS_CLIENT, copy);
  // Lies in the right folder under the wrong name, while the copy above has the right name in the
  // wrong folder, so each half of the path is tested alone.
  const std::string other_name = JoinPath(install_root_, "oarlight2.exe");
  fs::copy_file(FERROWYN_TUN_STATUS_CLIENT, other_name, fs::copy_options::overwrite_existing);

  std::string upper = runner;
  // Changes ASCII letters only, for example 'o' (111) to 111 - 97 + 65 = 79; separators, digits
  // and the drive's colon stay as they are.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // The client's exit code carries the outcome: 0 when served, otherwise the error.
  EXPECT_EQ(Run(runner, {}), 0u);
  EXPECT_EQ(Run(upper, {}), 0u) << upper << ": the same file in other letter case";
  EXPECT_EQ(Run(copy, {}), win::kAccessDenied) << "a copy in another folder";
  EXPECT_EQ(Run(other_name, {}), win::kAccessDenied) << "another program beside it";

  auto status = Status();
  ASSERT_TRUE(status);
  auto image = SystemProcessLauncher().Open(status->process_id);
  ASSERT_TRUE(image);
  // Compared through SameImagePath, since the system may report the path in other letter case.
  EXPECT_TRUE(SameImagePath(*(*image)->ImagePath(), installed_));
  // These two lie in the shared install folder, which the fixture does not clear; the other copy
  // goes with its temporary folder.
  fs::remove(runner);
  fs::remove(other_name);
}

}  // namespace
}  // namespace ferrowyn

// The Linux backend's own process and job rules (Windows loads the image at the start, and its
// jobs take running processes too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/platform/job.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/process_test_client.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::kProcessTestHelper;
using testing::StartHelper;

// A folder and a file without execute permission both count as access denied. The suspended case
// must fail at the start too, not later at the resume.
TEST(LinuxProcess, ProgramThatCannotRunFailsTheStart) {
  testing::TempFolder dir;
  const std::string plain_file = (dir / "not-executable");
  std::ofstream(plain_file) << "data";
  for (const std::string& program : {dir.path(), plain_file}) {
    for (bool suspended : {false, true}) {
      auto started = SystemProcessLauncher().Start({program, {}, "", suspended});
      EXPECT_EQ(started.error(), win::kAccessDenied) << program << " suspended=" << suspended;
    }
  }
}

TEST(LinuxProcess, ProgramGoneBeforeResumeFailsTheResume) {
  testing::TempFolder dir;
  const std::string copy = (dir / "helper-copy");
  // Works on a copy, because the test deletes the program and other tests need the shared helper.
  std::filesystem::copy_file(kProcessTestHelper, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  auto started = SystemProcessLauncher().Start({copy, {"exit", "0"}, "", true});
  ASSERT_TRUE(started.ok());
  // The start succeeded while the file existed. Removing it now means only the resume can discover
  // the loss.
  std::filesystem::remove(copy);
  EXPECT_EQ(started.value()->Resume().error(), win::kFileNotFound);
  // A failed resume must also end the suspended child; if it lingered, this wait would time out.
  EXPECT_TRUE(started.value()->Wait(5000).ok());
}

// On Linux a parent collects the exit status of its children, and a process is not its own child.
TEST(LinuxProcess, OwnProcessHasNoExitCodeToRead) {
  auto self = SystemProcessLauncher().Open(SystemProcessEnv().ProcessId());
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(self.value()->ExitCode().error(), win::kNotSupported);
}

TEST(LinuxJob, OnlyASuspendedChildCanJoin) {
  auto job = SystemProcessLauncher().CreateKillOnCloseJob();
  ASSERT_TRUE(job.ok());
  auto running = StartHelper({"sleep"});
  ASSERT_TRUE(running);
  // StartHelper does not suspend by default, so this child already runs its program when the job
  // is asked to take it.
  EXPECT_EQ(job.value()->Assign(*running).error(), win::kAccessDenied);
  // The same process reached by its id instead of the object that started it is refused as well.
  auto opened = SystemProcessLauncher().Open(running->Id());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(job.value()->Assign(*opened.value()).error(), win::kAccessDenied);
  // The helper sleeps until killed, so the test has to end it.
  running->Terminate(1);
}

}  // namespace
}  // namespace ferrowyn

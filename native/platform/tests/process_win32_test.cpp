// The Win32 backend's own answers where Windows' rules differ from Linux's.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "native/platform/job.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/process_test_client.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::StartHelper;

TEST(Win32Process, ProgramThatCannotRunFailsTheStartWithWindowsNumbers) {
  testing::TempFolder dir;
  const std::string plain_file = (dir / "not-executable.exe");
  std::ofstream(plain_file) << "data";
  struct Case {
    std::string program;
    uint32_t error;
  };
  // A folder as the program (5 on Windows) is left out: Wine answers 6.
  const Case cases[] = {
      {plain_file, 193},                             // ERROR_BAD_EXE_FORMAT
      {dir / "not-executable", win::kFileNotFound},  // the ".exe" is not added for us
  };
  for (const Case& c : cases) {
    for (bool suspended : {false, true}) {
      auto started = SystemProcessLauncher().Start({c.program, {}, "", suspended});
      EXPECT_EQ(started.error(), c.error) << c.program << " suspended=" << suspended;
    }
  }
}

TEST(Win32Process, OwnProcessStillRuns) {
  auto self = SystemProcessLauncher().Open(SystemProcessEnv().ProcessId());
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(*self.value()->ExitCode(), kStillActive);
}

// Windows jobs take running processes as well (the Linux emulation cannot).
TEST(Win32Job, ARunningChildCanJoinAndEndsWithTheJob) {
  auto job = SystemProcessLauncher().CreateKillOnCloseJob();
  ASSERT_TRUE(job.ok());
  auto running = StartHelper({"sleep"});
  ASSERT_TRUE(running);
  ASSERT_TRUE(job.value()->Assign(*running).ok());
  job.value().reset();
  EXPECT_TRUE(running->Wait(5000).ok());
}

}  // namespace
}  // namespace ferrowyn

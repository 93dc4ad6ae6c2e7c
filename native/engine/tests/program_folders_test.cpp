/*
 * Checks which folders ProgramFolders derives from the system's known folders and from the process
 * environment. Paths are worked out when they are asked for: the fakes change after folders_ is
 * built, sometimes between two calls in one test, and the next answer follows them. Per-user paths
 * start at LOCALAPPDATA and fall back to the executable's folder, which in turn falls back to the
 * current directory. When no source is left the answer is an empty string.
 */
#include "native/engine/program_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "native/engine/path_join.h"
#include "native/engine/tests/native_path.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"

namespace ferrowyn {
namespace {

using testing_support::NativePath;

class EngineFolders : public ::testing::Test {
 protected:
  FakeKnownFolders known_{NativePath("/pf"), NativePath("/pd")};
  FakeProcessEnv env_;
  // Must stay below known_ and env_: members are initialised in order of declaration, and this one
  // is built from both.
  ProgramFolders folders_{known_, env_};
};

TEST_F(EngineFolders, KnownFoldersAndTheirChildren) {
  env_.SetVariable("LOCALAPPDATA", NativePath("/home/u/AppData/Local"));
  EXPECT_EQ(folders_.GetInstallRoot(), NativePath("/pf/Ferrowyn"));
  EXPECT_EQ(folders_.GetServiceDataRoot(), NativePath("/pd/FerrowynTun"));
  EXPECT_EQ(folders_.GetServiceRuntimeFolder(), NativePath("/pd/FerrowynTun/runtime"));
  EXPECT_EQ(folders_.GetLocalAppDataPath(), NativePath("/home/u/AppData/Local"));
  EXPECT_EQ(folders_.GetUserFolder(), NativePath("/home/u/AppData/Local/Ferrowyn"));
  EXPECT_EQ(folders_.GetUserRuntimeFolder(), NativePath("/home/u/AppData/Local/Ferrowyn/runtime"));
  EXPECT_EQ(folders_.GetUserBinFolder(), NativePath("/home/u/AppData/Local/Ferrowyn/bin"));
}

TEST_F(EngineFolders, TrailingSeparatorIsNotDoubled) {
  known_.SetProgramFiles(NativePath("/pf/"));
  env_.SetVariable("LOCALAPPDATA", NativePath("/local/"));
  EXPECT_EQ(folders_.GetInstallRoot(), NativePath("/pf/Ferrowyn"));
  EXPECT_EQ(folders_.GetUserRuntimeFolder(), NativePath("/local/Ferrowyn/runtime"));
}

// A child of a missing root has to be empty too, or "runtime" would be joined to nothing and name
// a place relative to the current directory.
TEST_F(EngineFolders, MissingKnownFolderGivesEmptyPaths) {
  known_.FailProgramFiles(win::kFileNotFound);
  known_.FailProgramData(win::kAccessDenied);
  EXPECT_EQ(folders_.GetInstallRoot(), "");
  EXPECT_EQ(folders_.GetServiceDataRoot(), "");
  EXPECT_EQ(folders_.GetServiceRuntimeFolder(), "");
}

// The program's folder only stands in for LOCALAPPDATA, so "Ferrowyn" is still appended to it and
// appears twice in the paths below.
TEST_F(EngineFolders, UnsetLocalAppDataFallsBackToTheProgramFolder) {
  env_.SetExecutablePath(NativePath("/opt/Ferrowyn/oarlight"));
  EXPECT_EQ(folders_.GetLocalAppDataPath(), NativePath("/opt/Ferrowyn"));
  EXPECT_EQ(folders_.GetUserRuntimeFolder(), NativePath("/opt/Ferrowyn/Ferrowyn/runtime"));
  EXPECT_EQ(JoinPath(folders_.GetUserBinFolder(), "mihomo"), NativePath("/opt/Ferrowyn/Ferrowyn/bin/mihomo"));
  // Set but empty counts the same as unset.
  env_.SetVariable("LOCALAPPDATA", "");
  EXPECT_EQ(folders_.GetLocalAppDataPath(), NativePath("/opt/Ferrowyn"));
}

// The value has 401 characters, well past the length at which ExecutableDirectoryLimits sees an
// executable path cut off.
TEST_F(EngineFolders, LongLocalAppDataIsUsedInFull) {
  const std::string longer = NativePath("/") + std::string(400, 'l');
  env_.SetVariable("LOCALAPPDATA", longer);
  EXPECT_EQ(folders_.GetUserFolder(), longer + NativePath("/Ferrowyn"));
}

TEST_F(EngineFolders, ExecutableDirectoryLimits) {
  struct Case {
    std::string executable;
    std::string expected;
  };
  const std::string folder259 = NativePath("/") + std::string(250, 'd');  // 251 characters
  std::string accented = NativePath("/");
  for (int i = 0; i < 250; ++i) accented += "\xc3\xa9";
  const Case cases[] = {
      {NativePath("/opt/x/oarlight"), NativePath("/opt/x")},
      {NativePath("/oarlight"), NativePath("/")},
      {folder259 + NativePath("/oarlig"), folder259},  // 258 characters: fits the buffer
      {folder259 + NativePath("/oarlight"), NativePath("/cwd")},   // 260 characters: cut off
      {NativePath("/") + std::string(300, 'e') + NativePath("/oarlight"), NativePath("/cwd")},
      // Two-byte UTF-8 letters count once each: 254 characters in 500+ bytes still fit.
      {accented + NativePath("/ab"), accented},
  };
  env_.SetCurrentDirectory(NativePath("/cwd"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable.size());
    env_.SetExecutablePath(c.executable);
    EXPECT_EQ(folders_.GetExecutableDirectory(), c.expected);
  }
  env_.FailExecutablePath(win::kGenFailure);
  // A failed lookup ends in the same fallback as a path that was cut off.
  EXPECT_EQ(folders_.GetExecutableDirectory(), NativePath("/cwd"));
  env_.FailCurrentDirectory(win::kAccessDenied);
  EXPECT_EQ(folders_.GetExecutableDirectory(), "");
  // LOCALAPPDATA is unset here, so the user folder depends on the executable's directory, and both
  // of that directory's sources now fail.
  EXPECT_EQ(folders_.GetUserFolder(), "") << "no folder is formed from nothing";
}

}  // namespace
}  // namespace ferrowyn

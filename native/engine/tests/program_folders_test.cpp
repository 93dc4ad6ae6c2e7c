#include "native/engine/program_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "native/engine/path_join.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"

namespace ferrowyn {
namespace {

class EngineFolders : public ::testing::Test {
 protected:
  FakeKnownFolders known_{"/pf", "/pd"};
  FakeProcessEnv env_;
  ProgramFolders folders_{known_, env_};
};

TEST_F(EngineFolders, KnownFoldersAndTheirChildren) {
  env_.SetVariable("LOCALAPPDATA", "/home/u/AppData/Local");
  EXPECT_EQ(folders_.GetInstallRoot(), "/pf/Ferrowyn");
  EXPECT_EQ(folders_.GetServiceDataRoot(), "/pd/FerrowynTun");
  EXPECT_EQ(folders_.GetServiceRuntimeFolder(), "/pd/FerrowynTun/runtime");
  EXPECT_EQ(folders_.GetLocalAppDataPath(), "/home/u/AppData/Local");
  EXPECT_EQ(folders_.GetUserFolder(), "/home/u/AppData/Local/Ferrowyn");
  EXPECT_EQ(folders_.GetUserRuntimeFolder(), "/home/u/AppData/Local/Ferrowyn/runtime");
  EXPECT_EQ(folders_.GetUserBinFolder(), "/home/u/AppData/Local/Ferrowyn/bin");
}

TEST_F(EngineFolders, TrailingSeparatorIsNotDoubled) {
  known_.SetProgramFiles("/pf/");
  env_.SetVariable("LOCALAPPDATA", "/local/");
  EXPECT_EQ(folders_.GetInstallRoot(), "/pf/Ferrowyn");
  EXPECT_EQ(folders_.GetUserRuntimeFolder(), "/local/Ferrowyn/runtime");
}

TEST_F(EngineFolders, MissingKnownFolderGivesEmptyPaths) {
  known_.FailProgramFiles(win::kFileNotFound);
  known_.FailProgramData(win::kAccessDenied);
  EXPECT_EQ(folders_.GetInstallRoot(), "");
  EXPECT_EQ(folders_.GetServiceDataRoot(), "");
  EXPECT_EQ(folders_.GetServiceRuntimeFolder(), "");
}

TEST_F(EngineFolders, UnsetLocalAppDataFallsBackToTheProgramFolder) {
  env_.SetExecutablePath("/opt/Ferrowyn/oarlight");
  EXPECT_EQ(folders_.GetLocalAppDataPath(), "/opt/Ferrowyn");
  EXPECT_EQ(folders_.GetUserRuntimeFolder(), "/opt/Ferrowyn/Ferrowyn/runtime");
  EXPECT_EQ(JoinPath(folders_.GetUserBinFolder(), "mihomo"), "/opt/Ferrowyn/Ferrowyn/bin/mihomo");
  env_.SetVariable("LOCALAPPDATA", "");
  EXPECT_EQ(folders_.GetLocalAppDataPath(), "/opt/Ferrowyn");
}

TEST_F(EngineFolders, LongLocalAppDataIsUsedInFull) {
  const std::string longer = "/" + std::string(400, 'l');
  env_.SetVariable("LOCALAPPDATA", longer);
  EXPECT_EQ(folders_.GetUserFolder(), longer + "/Ferrowyn");
}

TEST_F(EngineFolders, ExecutableDirectoryLimits) {
  struct Case {
    std::string executable;
    std::string expected;
  };
  const std::string folder259 = "/" + std::string(250, 'd');  // 251 characters
  std::string accented = "/";
  for (int i = 0; i < 250; ++i) accented += "\xc3\xa9";
  const Case cases[] = {
      {"/opt/x/oarlight", "/opt/x"},
      {"/oarlight", "/"},
      {folder259 + "/oarlig", folder259},  // 258 characters: fits the buffer
      {folder259 + "/oarlight", "/cwd"},   // 260 characters: cut off
      {"/" + std::string(300, 'e') + "/oarlight", "/cwd"},
      // Two-byte UTF-8 letters count once each: 254 characters in 500+ bytes still fit.
      {accented + "/ab", accented},
  };
  env_.SetCurrentDirectory("/cwd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable.size());
    env_.SetExecutablePath(c.executable);
    EXPECT_EQ(folders_.GetExecutableDirectory(), c.expected);
  }
  env_.FailExecutablePath(win::kGenFailure);
  EXPECT_EQ(folders_.GetExecutableDirectory(), "/cwd");
  env_.FailCurrentDirectory(win::kAccessDenied);
  EXPECT_EQ(folders_.GetExecutableDirectory(), "");
  EXPECT_EQ(folders_.GetUserFolder(), "") << "no folder is formed from nothing";
}

}  // namespace
}  // namespace ferrowyn

/*
 * Checks how the folder lookup follows two environment variables: unset gives a fixed default, an
 * absolute path is returned as it stands, and an empty or relative value is an error. Both tests
 * write the same process-wide environment, so the first clears the variables before it looks at
 * the defaults.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "native/platform/known_folders.h"

namespace ferrowyn {
namespace {

TEST(SystemKnownFolders, VariablesOverrideTheDefaults) {
  auto& folders = SystemKnownFolders();
  unsetenv("FERROWYN_PROGRAM_FILES");
  unsetenv("FERROWYN_PROGRAM_DATA");
  EXPECT_EQ(*folders.ProgramFiles(), "/opt");
  EXPECT_EQ(*folders.ProgramData(), "/var/lib");

  setenv("FERROWYN_PROGRAM_FILES", "/tmp/pf", 1);
  setenv("FERROWYN_PROGRAM_DATA", "/tmp/pd", 1);
  // The same object answered with the defaults a moment ago, so the variables must be read at each
  // call.
  EXPECT_EQ(*folders.ProgramFiles(), "/tmp/pf");
  EXPECT_EQ(*folders.ProgramData(), "/tmp/pd");
}

TEST(SystemKnownFolders, EmptyOrRelativeVariableIsAFailure) {
  auto& folders = SystemKnownFolders();
  // Set but empty is not the same as unset: it fails and does not fall back to the default.
  for (const char* bad : {"", "relative/folder"}) {
    setenv("FERROWYN_PROGRAM_FILES", bad, 1);
    setenv("FERROWYN_PROGRAM_DATA", bad, 1);
    auto files = folders.ProgramFiles();
    auto data = folders.ProgramData();
    ASSERT_FALSE(files.ok()) << bad;
    ASSERT_FALSE(data.ok()) << bad;
    EXPECT_EQ(files.error(), win::kFileNotFound);
    EXPECT_EQ(data.error(), win::kFileNotFound);
  }
}

}  // namespace
}  // namespace ferrowyn

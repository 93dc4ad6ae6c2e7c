#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "native/platform/known_folders.h"

namespace ferrowyn {
namespace {

// The shell's folders are the ones Windows also hands every process in its environment.
TEST(SystemKnownFolders, AreTheShellsProgramFilesAndProgramData) {
  auto& folders = SystemKnownFolders();
  auto files = folders.ProgramFiles();
  auto data = folders.ProgramData();
  ASSERT_TRUE(files.ok()) << files.error();
  ASSERT_TRUE(data.ok()) << data.error();
  ASSERT_NE(std::getenv("ProgramFiles"), nullptr);
  ASSERT_NE(std::getenv("ProgramData"), nullptr);
  EXPECT_EQ(*files, std::getenv("ProgramFiles"));
  EXPECT_EQ(*data, std::getenv("ProgramData"));
}

}  // namespace
}  // namespace ferrowyn

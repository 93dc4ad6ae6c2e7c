/*
 * Runs the system's DurableFile on real files, each test in a temporary folder of its own. The
 * tests pin down the error numbers as well as the effects, since callers see failures only as
 * those numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "native/platform/durable_file.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::TempFolder;

TEST(SystemDurableFile, WriteReplacesWholeAndLeavesNoTemporaryBehind) {
  TempFolder dir;
  auto& files = SystemDurableFile();
  std::string path = dir / "proxy.snapshot";
  EXPECT_FALSE(files.Exists(path));
  ASSERT_TRUE(files.Write(path, "first\r\nline\r\n").ok());
  EXPECT_TRUE(files.Exists(path));
  EXPECT_EQ(*files.Read(path, 1024), "first\r\nline\r\n");

  // The length is given because a string built from the literal alone would end at the zero byte.
  std::string binary("a\0b", 3);
  ASSERT_TRUE(files.Write(path, binary).ok());
  EXPECT_EQ(*files.Read(path, 1024), binary);
  ASSERT_TRUE(files.Write(path, "").ok());
  EXPECT_EQ(*files.Read(path, 1024), "");

  // Three writes went to one path, so a second entry could only be a leftover of the writing.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(SystemDurableFile, ReadEnforcesTheSizeLimit) {
  TempFolder dir;
  auto& files = SystemDurableFile();
  std::string path = dir / "data";
  // The limit is inclusive: 65537 bytes pass with a limit of 65537. With 65536 the read fails as a
  // whole instead of returning a shortened text.
  ASSERT_TRUE(files.Write(path, std::string(65537, 'x')).ok());
  EXPECT_TRUE(files.Read(path, 65537).ok());
  auto too_big = files.Read(path, 65536);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error(), win::kInvalidData);

  auto missing = files.Read(dir / "missing", 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), win::kFileNotFound);
}

TEST(SystemDurableFile, RemoveOfAMissingFileSucceeds) {
  TempFolder dir;
  auto& files = SystemDurableFile();
  std::string path = dir / "journal";
  EXPECT_TRUE(files.Remove(path).ok());
  ASSERT_TRUE(files.Write(path, "x").ok());
  EXPECT_TRUE(files.Remove(path).ok());
  EXPECT_FALSE(files.Exists(path));
  EXPECT_TRUE(files.Remove(path).ok());
}

TEST(SystemDurableFile, CreateDirectoriesMakesParentsAndReportsErrors) {
  TempFolder dir;
  auto& files = SystemDurableFile();
  std::string nested = dir / "Ferrowyn/runtime/deep";
  ASSERT_TRUE(files.CreateDirectories(nested).ok());
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_TRUE(files.CreateDirectories(nested).ok());
  // Repeating the call and ending the path in a slash both succeed.
  EXPECT_TRUE(files.CreateDirectories(nested + "/").ok());

  ASSERT_TRUE(files.Write(dir / "plain", "x").ok());
  // The number tells where the file is in the way: kAlreadyExists when it has the name of the
  // folder itself, kPathNotFound when it stands where a parent should be.
  auto over_file = files.CreateDirectories(dir / "plain");
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error(), win::kAlreadyExists);
  auto below_file = files.CreateDirectories(dir / "plain/sub");
  ASSERT_FALSE(below_file.ok());
  EXPECT_EQ(below_file.error(), win::kPathNotFound);

  // Write makes no parent folders; callers have to call CreateDirectories first. The error is
  // kFileNotFound here, not kPathNotFound.
  auto into_missing = files.Write(dir / "no/such/folder/file", "x");
  ASSERT_FALSE(into_missing.ok());
  EXPECT_EQ(into_missing.error(), win::kFileNotFound);
}

}  // namespace
}  // namespace ferrowyn

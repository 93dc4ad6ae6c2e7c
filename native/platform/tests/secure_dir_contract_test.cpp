/*
 * Pins down how CreateOrSecure and SecureExisting treat fresh, opened-up, foreign, linked and
 * missing folders. The fixture supplies a temp folder and the system's SecureDir; the probe
 * functions set up items and read their protection, which keeps the tests free of platform calls.
 * Most checks loop over both calls, since the two must agree except where the item is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/platform/secure_dir.h"
#include "native/platform/tests/secure_dir_probe.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::DescribeProtection;
using testing::IsSystemOnlyFolder;

using SecureCall = OsStatus (SecureDir::*)(const std::string&);

// Pairs a member function with its name, so that a failure inside a loop tells which call it came
// from.
struct NamedCall {
  const char* name;
  SecureCall call;
};
constexpr NamedCall kBothCalls[] = {{"CreateOrSecure", &SecureDir::CreateOrSecure},
                                    {"SecureExisting", &SecureDir::SecureExisting}};

// Looks at the item itself without following a link, so something left at the path counts even if
// it is a link to nothing.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

class SecureDirContract : public ::testing::Test {
 protected:
  OsStatus Call(SecureCall call, const std::string& path) { return (secure_.*call)(path); }

  // Both calls refuse the item with 5 and leave its protection as it was.
  void ExpectBothRefuseAndChangeNothing(const std::string& item) {
    const std::string before = DescribeProtection(item);
    // Empty text means the protection could not be read. Two empty texts would compare equal below
    // and prove nothing.
    ASSERT_FALSE(before.empty());
    for (const NamedCall& secure : kBothCalls) {
      SCOPED_TRACE(secure.name);
      EXPECT_EQ(Call(secure.call, item).error(), win::kAccessDenied);
    }
    EXPECT_EQ(DescribeProtection(item), before);
  }

  // gtest builds a new fixture for each test, so no test sees another's items.
  testing::TempFolder folder_;
  SecureDir& secure_ = SystemSecureDir();
};

// The service's first start makes its data folder; every later start finds the folder it made.
TEST_F(SecureDirContract, MakesAFreshFolderForTheSystemOnly) {
  const std::string fresh = folder_ / "fresh";
  ASSERT_TRUE(secure_.CreateOrSecure(fresh));
  EXPECT_TRUE(IsSystemOnlyFolder(fresh));

  // Securing a folder that is already secured must succeed and leave it that way.
  for (const NamedCall& again : kBothCalls) {
    SCOPED_TRACE(again.name);
    EXPECT_TRUE(Call(again.call, fresh));
    EXPECT_TRUE(IsSystemOnlyFolder(fresh));
  }
}

TEST_F(SecureDirContract, TakesBackRightsThatWereOpenedUp) {
  for (const NamedCall& secure : kBothCalls) {
    SCOPED_TRACE(secure.name);
    // Each call gets its own folder; on a shared one the first reset would leave the second call
    // nothing to repair.
    const std::string open = folder_ / (std::string("open-") + secure.name);
    ASSERT_TRUE(testing::MakeOpenFolder(open));
    // Guards the setup: a folder that was system-only from the start would pass the last check
    // without any reset.
    ASSERT_FALSE(IsSystemOnlyFolder(open));
    EXPECT_TRUE(Call(secure.call, open));
    EXPECT_TRUE(IsSystemOnlyFolder(open));
  }
}

TEST_F(SecureDirContract, RefusesAPlainFile) {
  const std::string file = folder_ / "file";
  std::ofstream(file) << "x";
  ExpectBothRefuseAndChangeNothing(file);
}

// Someone else's folder could be changed back by its owner after the reset.
TEST_F(SecureDirContract, RefusesAFolderOwnedByAnOrdinaryAccount) {
  const std::string foreign = folder_ / "foreign";
  ASSERT_TRUE(testing::MakeOpenFolder(foreign));
  // The hand-over depends on the account running the test, so a refusal skips the test instead of
  // failing it.
  if (!testing::HandToOrdinaryAccount(foreign)) {
    GTEST_SKIP() << "this account cannot hand a folder to an ordinary account";
  }
  ExpectBothRefuseAndChangeNothing(foreign);
}

// A link could point the system's files anywhere: refused, and nothing changes where it points.
TEST_F(SecureDirContract, RefusesALinkAndLeavesItsTargetAlone) {
  const std::string target = folder_ / "target";
  ASSERT_TRUE(testing::MakeOpenFolder(target));
  const std::string before = DescribeProtection(target);
  const std::string to_folder = folder_ / "link";
  ASSERT_TRUE(testing::MakeFolderLink(to_folder, target));
  // Never created, so the second link dangles.
  const std::string nowhere = folder_ / "gone";
  const std::string dangling = folder_ / "dangling";
  ASSERT_TRUE(testing::MakeFolderLink(dangling, nowhere));

  for (const NamedCall& secure : kBothCalls) {
    SCOPED_TRACE(secure.name);
    EXPECT_EQ(Call(secure.call, to_folder).error(), win::kAccessDenied);
    EXPECT_EQ(Call(secure.call, dangling).error(), win::kAccessDenied);
  }
  // The target was open to everyone before. A call that followed the link would have tightened it,
  // and this text would differ.
  EXPECT_EQ(DescribeProtection(target), before);
  EXPECT_FALSE(Exists(nowhere)) << "nothing was made through the dangling link";
}

TEST_F(SecureDirContract, MissingItemsGiveTheirNumbersAndNothingIsMade) {
  const std::string missing = folder_ / "missing";
  const std::string below_missing = folder_ / "absent/missing";
  // SecureExisting gives the same number whether the last name or its parent is missing.
  // CreateOrSecure is tried only below a missing parent, because it would make a missing last
  // folder itself.
  EXPECT_EQ(secure_.SecureExisting(missing).error(), win::kFileNotFound);
  EXPECT_EQ(secure_.SecureExisting(below_missing).error(), win::kFileNotFound);
  EXPECT_EQ(secure_.CreateOrSecure(below_missing).error(), testing::kMissingParentError);
  EXPECT_FALSE(Exists(missing));
  // The parent must not appear either: CreateOrSecure does not build the folders above its path.
  EXPECT_FALSE(Exists(folder_ / "absent"));

  for (const NamedCall& secure : kBothCalls) {
    SCOPED_TRACE(secure.name);
    // Not the number for a missing item, which is kFileNotFound above.
    EXPECT_EQ(Call(secure.call, "").error(), win::kPathNotFound) << "an empty path names nothing";
  }
}

}  // namespace
}  // namespace ferrowyn

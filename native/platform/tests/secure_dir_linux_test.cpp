#include "native/platform/secure_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

class SecureDirTest : public ::testing::Test {
 protected:
  static mode_t ModeOf(const std::string& path) {
    struct stat info{};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  testing::TempFolder folder_;
  const std::string root_ = folder_.path();
  SecureDir& secure_ = SystemSecureDir();
};

TEST_F(SecureDirTest, CreatesOrResetsToOwnerOnly) {
  const std::string fresh = root_ + "/fresh";
  ASSERT_TRUE(secure_.CreateOrSecure(fresh));
  EXPECT_EQ(ModeOf(fresh), 0700u);

  const std::string open = root_ + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  chmod(open.c_str(), 0777);
  ASSERT_TRUE(secure_.SecureExisting(open));
  EXPECT_EQ(ModeOf(open), 0700u);

  EXPECT_EQ(secure_.SecureExisting(root_ + "/missing").error(), win::kFileNotFound);
  EXPECT_EQ(secure_.CreateOrSecure(root_ + "/no/parent").error(), win::kFileNotFound);
}

TEST_F(SecureDirTest, LinksFilesAndForeignFoldersAreRefused) {
  const std::string target = root_ + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  const std::string link = root_ + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(secure_.CreateOrSecure(link).error(), win::kAccessDenied);
  EXPECT_EQ(secure_.SecureExisting(link).error(), win::kAccessDenied);
  EXPECT_EQ(ModeOf(target), 0755u) << "nothing was changed through the link";

  const std::string file = root_ + "/file";
  std::ofstream(file) << "x";
  EXPECT_EQ(secure_.CreateOrSecure(file).error(), win::kAccessDenied);

  if (geteuid() != 0) {
    GTEST_SKIP() << "handing a folder to another user needs root";
  }
  const std::string foreign = root_ + "/foreign";
  ASSERT_EQ(mkdir(foreign.c_str(), 0755), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_EQ(secure_.CreateOrSecure(foreign).error(), win::kAccessDenied);
  EXPECT_EQ(ModeOf(foreign), 0755u);
}

}  // namespace
}  // namespace ferrowyn

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "native/platform/secure_dir.h"
#include "native/platform/tests/secure_dir_probe.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

// The reset leaves owner-only rights and nothing else: a set-group-id or sticky folder would hand
// new files to a group or keep others' files in it.
TEST(SecureDirLinux, ResetClearsEverySpecialBit) {
  testing::TempFolder folder;
  for (const mode_t mode : {02770, 01777, 04700, 07777}) {
    SCOPED_TRACE(mode);
    const std::string path = folder / ("mode-" + std::to_string(mode));
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_TRUE(SystemSecureDir().SecureExisting(path));
    EXPECT_TRUE(testing::IsSystemOnlyFolder(path));
  }
}

}  // namespace
}  // namespace ferrowyn

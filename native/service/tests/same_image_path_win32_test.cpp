#include <gtest/gtest.h>

#include "native/service/tun_service_identity.h"

namespace ferrowyn {
namespace {

// Windows compares file names without case, as its file system does, and nothing else.
TEST(SameImagePath, IgnoresCaseOnly) {
  const char kRunner[] = "C:\\Program Files\\Ferrowyn\\oarlight.exe";
  EXPECT_TRUE(SameImagePath(kRunner, kRunner));
  EXPECT_TRUE(SameImagePath(kRunner, "c:\\PROGRAM FILES\\ferrowyn\\OARLIGHT.EXE"));
  // Letters beyond ASCII too: "\xC3\x84" is A with diaeresis, "\xC3\xA4" its lower case.
  EXPECT_TRUE(SameImagePath("C:\\\xC3\x84\\oarlight.exe", "C:\\\xC3\xA4\\oarlight.exe"));
  // No normalisation: another separator, a trailing dot or a short name is another path.
  EXPECT_FALSE(SameImagePath(kRunner, "C:/Program Files/Ferrowyn/oarlight.exe"));
  EXPECT_FALSE(SameImagePath(kRunner, "C:\\Program Files\\Ferrowyn\\oarlight.exe."));
  EXPECT_FALSE(SameImagePath(kRunner, "C:\\PROGRA~1\\Ferrowyn\\oarlight.exe"));
  EXPECT_FALSE(SameImagePath(kRunner, "C:\\Temp\\oarlight.exe"));
  EXPECT_FALSE(SameImagePath("", ""));
}

}  // namespace
}  // namespace ferrowyn

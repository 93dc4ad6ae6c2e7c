#include <gtest/gtest.h>

#include "native/service/tun_service_identity.h"

namespace ferrowyn {
namespace {

// Linux file names are case-sensitive: another spelling is another file.
TEST(SameImagePath, ComparesExactly) {
  EXPECT_TRUE(SameImagePath("/opt/Ferrowyn/oarlight", "/opt/Ferrowyn/oarlight"));
  EXPECT_FALSE(SameImagePath("/opt/Ferrowyn/oarlight", "/opt/Ferrowyn/OARLIGHT"));
  EXPECT_FALSE(SameImagePath("/opt/Ferrowyn/oarlight", "/opt/Ferrowyn/oarlight/"));
  EXPECT_FALSE(SameImagePath("", ""));
}

}  // namespace
}  // namespace ferrowyn

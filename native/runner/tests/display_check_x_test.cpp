// The display check on a fresh X server of which this test is the only client: such a server
// resets itself when its last client leaves, and the application's connection comes right
// after the check's.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "native/runner/display_check.h"

namespace ferrowyn {
namespace {

TEST(DisplayCheckOnX, TheApplicationsConnectionAfterTheCheckGetsIn) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  DisplayCheck check(0, nullptr);
  ASSERT_FALSE(check.unavailable()) << *check.unavailable();
  xcb_connection_t* application = xcb_connect(nullptr, nullptr);
  EXPECT_EQ(xcb_connection_has_error(application), 0);
  check.Close();
  // Still served with the check's connection gone.
  EXPECT_EQ(xcb_connection_has_error(application), 0);
  const xcb_setup_t* setup = xcb_get_setup(application);
  EXPECT_NE(setup, nullptr);
  xcb_disconnect(application);
}

}  // namespace
}  // namespace ferrowyn

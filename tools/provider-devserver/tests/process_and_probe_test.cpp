#include <gtest/gtest.h>

#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn::devserver_testing {
namespace {

TEST(DevServerProcessTest, StartsAndStopsCleanly) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing

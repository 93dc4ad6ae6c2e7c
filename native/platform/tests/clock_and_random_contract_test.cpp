#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "native/platform/clock.h"
#include "native/platform/secure_random.h"

namespace ferrowyn {
namespace {

TEST(SystemClock, SleepMovesTheClockOnAtLeastThatFar) {
  Clock& clock = SystemClock();
  uint64_t before = clock.NowMs();
  clock.SleepMs(20);
  uint64_t after = clock.NowMs();
  EXPECT_GE(after - before, 20u);
}

TEST(SystemSecureRandom, FillsTheWholeBuffer) {
  // Two 64-byte draws that agree, or one that is all zero, would mean nothing was filled.
  std::vector<uint8_t> first(64, 0), second(64, 0);
  ASSERT_TRUE(SystemSecureRandom().Fill(first).ok());
  ASSERT_TRUE(SystemSecureRandom().Fill(second).ok());
  EXPECT_NE(first, second);
  EXPECT_NE(first, std::vector<uint8_t>(64, 0));
  std::vector<uint8_t> large(1 << 20, 0);
  ASSERT_TRUE(SystemSecureRandom().Fill(large).ok());
  EXPECT_NE(std::vector<uint8_t>(large.end() - 64, large.end()), std::vector<uint8_t>(64, 0));
  EXPECT_TRUE(SystemSecureRandom().Fill({}).ok());
}

}  // namespace
}  // namespace ferrowyn

/*
 * Tries up to 100 random ports from 20000 to 32767 and returns the first that LoopbackPort
 * confirms.
 */
#include "native/platform/tests/free_loopback_port.h"

#include <random>

#include "native/platform/local_network.h"

namespace ferrowyn::testing {

uint16_t FreeLoopbackPort() {
  constexpr uint16_t kFirst = 20000;
  constexpr uint16_t kLast = 32767;
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> pick(kFirst, kLast);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = static_cast<uint16_t>(pick(random));
    // An answer naming another port is turned down, as it may lie outside the range.
    const OsResult<uint16_t> free = SystemLocalNetwork().LoopbackPort(candidate);
    if (free && *free == candidate) return candidate;
  }
  return 0;
}

}  // namespace ferrowyn::testing

// The adapter lookup against a TUN adapter of the test's own, made in a network namespace that
// only the test's thread enters, so the machine's adapters are never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/local_network.h"

namespace ferrowyn {
namespace {

constexpr char kAdapter[] = "Ferrowyn";

bool SetAdminUp(bool up) {
  ScopedFd control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strncpy(request.ifr_name, kAdapter, IFNAMSIZ - 1);
  if (!control.valid() || ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) return false;
  request.ifr_flags =
      static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
  return ioctl(control.get(), SIOCSIFFLAGS, &request) == 0;
}

// Polls (real time) until the lookup gives `expected`: the kernel settles an adapter's
// operational state a moment after its carrier changes.
bool LookupBecomes(const OsResult<uint32_t>& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const OsResult<uint32_t> found = SystemLocalNetwork().AdapterIndexIfUp(kAdapter);
    if (found.ok() == expected.ok() &&
        (found.ok() ? *found == *expected : found.error() == expected.error())) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(LocalNetworkLinux, AnAdapterCountsAsUpOnlyWhileItCarries) {
  if (geteuid() != 0 || access("/dev/net/tun", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs root and /dev/net/tun";
  }
  std::thread([] {
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
    ScopedFd tun(open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(tun.valid());
    ifreq request{};
    std::strncpy(request.ifr_name, kAdapter, IFNAMSIZ - 1);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    ASSERT_EQ(ioctl(tun.get(), TUNSETIFF, &request), 0) << std::strerror(errno);
    // Kept when its file is closed, as an adapter whose program has gone.
    ASSERT_EQ(ioctl(tun.get(), TUNSETPERSIST, 1), 0);
    const uint32_t index = if_nametoindex(kAdapter);
    ASSERT_NE(index, 0u);

    EXPECT_TRUE(LookupBecomes(OsResult<uint32_t>::Fail(win::kNotFound))) << "down";
    ASSERT_TRUE(SetAdminUp(true));
    EXPECT_TRUE(LookupBecomes(OsResult<uint32_t>::Ok(index))) << "up and carrying";

    tun.Reset();
    EXPECT_TRUE(LookupBecomes(OsResult<uint32_t>::Fail(win::kNotFound)))
        << "switched on but without carrier";
    // The namespace, and the adapter with it, goes with the thread.
  }).join();
}

}  // namespace
}  // namespace ferrowyn

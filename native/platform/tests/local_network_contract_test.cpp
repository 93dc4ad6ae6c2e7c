#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/local_network.h"
#include "native/platform/process.h"

namespace ferrowyn {
namespace {

// A TCP socket bound to address:port (0 = any free port), listening when asked.
ScopedFd BoundSocket(uint32_t address, uint16_t port, bool listening) {
  ScopedFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  where.sin_port = htons(port);
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  if (listening) {
    EXPECT_EQ(listen(fd.get(), 4), 0);
  }
  return fd;
}

uint16_t PortOf(const ScopedFd& fd) {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&where), &length);
  return ntohs(where.sin_port);
}

TEST(LocalNetworkContract, LoopbackPortPrefersTheAskedPortWhenFree) {
  LocalNetwork& network = SystemLocalNetwork();
  auto any = network.LoopbackPort(0);
  ASSERT_TRUE(any.ok());
  EXPECT_NE(*any, 0);

  // A port just released by a probe socket is free again.
  ScopedFd probe = BoundSocket(INADDR_LOOPBACK, 0, false);
  const uint16_t free_port = PortOf(probe);
  probe.Reset();
  EXPECT_EQ(*network.LoopbackPort(free_port), free_port);

  ScopedFd taken = BoundSocket(INADDR_LOOPBACK, 0, true);
  auto other = network.LoopbackPort(PortOf(taken));
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, PortOf(taken));
  EXPECT_NE(*other, 0);
}

TEST(LocalNetworkContract, ListenerCountsOnlyOnLoopbackForItsOwner) {
  LocalNetwork& network = SystemLocalNetwork();
  const auto self = static_cast<uint32_t>(getpid());
  ScopedFd loopback = BoundSocket(INADDR_LOOPBACK, 0, true);
  EXPECT_TRUE(*network.ListenerOwnedBy(self, PortOf(loopback)));

  ScopedFd wildcard = BoundSocket(INADDR_ANY, 0, true);
  EXPECT_FALSE(*network.ListenerOwnedBy(self, PortOf(wildcard)));

  ScopedFd bound_only = BoundSocket(INADDR_LOOPBACK, 0, false);
  EXPECT_FALSE(*network.ListenerOwnedBy(self, PortOf(bound_only)));

  auto other = SystemProcessLauncher().Start({"/bin/sleep", {"30"}, "", false});
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(*network.ListenerOwnedBy(other.value()->Id(), PortOf(loopback)));
  other.value()->Terminate(1);
  other.value()->Wait(5000);

  std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
  uint32_t pid_max = 0;
  pid_max_file >> pid_max;
  EXPECT_EQ(network.ListenerOwnedBy(pid_max + 1, PortOf(loopback)).error(),
            win::kInvalidParameter);
}

TEST(LocalNetworkContract, LoopbackAdapterIsUpAndCarriesTheLoopbackRoute) {
  LocalNetwork& network = SystemLocalNetwork();
  const uint32_t lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  EXPECT_EQ(*network.AdapterIndexIfUp("lo"), lo);
  for (const char* name : {"LO", "no-such-nic", "", "a-name-far-too-long-for-linux"}) {
    EXPECT_EQ(network.AdapterIndexIfUp(name).error(), win::kNotFound) << name;
  }

  EXPECT_EQ(*network.BestRouteInterface("127.0.0.1"), lo);
  for (const char* text : {"", "1.1.1", "256.1.1.1", "::1", "lo"}) {
    EXPECT_EQ(network.BestRouteInterface(text).error(), win::kInvalidParameter) << text;
  }
}

}  // namespace
}  // namespace ferrowyn

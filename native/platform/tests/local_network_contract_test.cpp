/*
 * Puts questions to the system's network lookup whose answers the test already knows, because it
 * made the sockets and the helper process itself or read the loopback adapter separately. The
 * questions cover free loopback ports, the owner of a listener, adapter indexes and routes. A
 * plain "no" and an error are kept apart throughout: a live process without the listener gives
 * false, an impossible process id gives an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "native/platform/local_network.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/child_handles.h"
#include "native/platform/tests/process_test_client.h"
#include "native/platform/tests/test_network.h"

namespace ferrowyn {
namespace {

using testing::kAnyAddress;
using testing::kLoopbackAddress;
using testing::TestTcpSocket;

TEST(LocalNetworkContract, LoopbackPortPrefersTheAskedPortWhenFree) {
  LocalNetwork& network = SystemLocalNetwork();
  auto any = network.LoopbackPort(0);
  ASSERT_TRUE(any.ok());
  EXPECT_NE(*any, 0);

  // A port just released by a probe socket is free again.
  TestTcpSocket probe(kLoopbackAddress, 0, false);
  ASSERT_TRUE(probe.valid());
  const uint16_t free_port = probe.port();
  probe.Close();
  EXPECT_EQ(*network.LoopbackPort(free_port), free_port);

  // A port in use is no failure: the lookup falls back to another port that is neither the taken
  // one nor 0.
  TestTcpSocket taken(kLoopbackAddress, 0, true);
  ASSERT_TRUE(taken.valid());
  auto other = network.LoopbackPort(taken.port());
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, taken.port());
  EXPECT_NE(*other, 0);
}

TEST(LocalNetworkContract, ListenerCountsOnlyOnLoopbackForItsOwner) {
  LocalNetwork& network = SystemLocalNetwork();
  const uint32_t self = SystemProcessEnv().ProcessId();
  TestTcpSocket loopback(kLoopbackAddress, 0, true);
  ASSERT_TRUE(loopback.valid());
  EXPECT_TRUE(*network.ListenerOwnedBy(self, loopback.port()));
  // The right process owns this listener, but on the wildcard address, which does not count as
  // loopback.
  TestTcpSocket wildcard(kAnyAddress, 0, true);
  EXPECT_FALSE(*network.ListenerOwnedBy(self, wildcard.port()));
  // The last argument is false here, so the socket has its port but does not listen.
  TestTcpSocket bound_only(kLoopbackAddress, 0, false);
  EXPECT_FALSE(*network.ListenerOwnedBy(self, bound_only.port()));

  // The helper is alive but does not own the port, so the answer is false and not an error.
  auto other = testing::StartHelper({"sleep"});
  ASSERT_TRUE(other);
  EXPECT_FALSE(*network.ListenerOwnedBy(other->Id(), loopback.port()));
  other->Terminate(1);
  other->Wait(5000);

  for (uint32_t id : testing::ImpossibleProcessIds()) {
    if (id == 0) continue;  // the idle process on Windows
    EXPECT_EQ(network.ListenerOwnedBy(id, loopback.port()).error(), win::kInvalidParameter) << id;
  }
}

TEST(LocalNetworkContract, LoopbackAdapterIsUpUnderItsExactName) {
  LocalNetwork& network = SystemLocalNetwork();
  const testing::LoopbackAdapter lo = testing::SystemLoopbackAdapter();
  // 0 is no adapter's index, so it would mean that the expected value itself is missing.
  ASSERT_NE(lo.index, 0u);
  EXPECT_EQ(*network.AdapterIndexIfUp(lo.name), lo.index);
  std::string other_case = lo.name;
  std::transform(other_case.begin(), other_case.end(), other_case.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Linux adapter names hold at most 15 characters. The last name has 29 and must not be found,
  // neither cut to fit nor reported as some other error.
  for (const std::string& name : {other_case, std::string("no-such-nic"), std::string(),
                                  std::string("a-name-far-too-long-for-linux")}) {
    EXPECT_EQ(network.AdapterIndexIfUp(name).error(), win::kNotFound) << name;
  }
}

TEST(LocalNetworkContract, LoopbackRouteLeavesThroughTheLoopbackAdapter) {
  const testing::LoopbackAdapter lo = testing::SystemLoopbackAdapter();
  ASSERT_NE(lo.index, 0u);
  EXPECT_EQ(*SystemLocalNetwork().BestRouteInterface("127.0.0.1"), lo.index);
}

TEST(LocalNetworkContract, BestRouteRefusesWhatIsNotAnIpv4Address) {
  // Some parsers are more lenient: inet_aton reads "1.1.1" as 1.1.0.1. Here four parts are
  // required, each no greater than 255.
  for (const char* text : {"", "1.1.1", "256.1.1.1", "::1", "lo"}) {
    EXPECT_EQ(SystemLocalNetwork().BestRouteInterface(text).error(), win::kInvalidParameter)
        << text;
  }
}

}  // namespace
}  // namespace ferrowyn

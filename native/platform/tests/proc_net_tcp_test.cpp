/*
 * Feeds a hand-written table in the format of /proc/net/tcp to LoopbackListenerInodes and checks
 * which socket inodes come back.
 */
#include <gtest/gtest.h>

#include "native/platform/linux/proc_net_tcp_linux.h"

namespace ferrowyn {
namespace {

TEST(ProcNetTcp, PicksOnlyListenRowsOnLoopbackAndThePort) {
  // Port 0x1F90 = 8080. Rows: loopback listen (kept), wildcard listen, loopback established,
  // another port, 127.0.0.2, and a broken row.
  const char* table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
      "1001 1 0000000000000000 100 0 0 10 0\n"
      "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
      "1002 1 0000000000000000 100 0 0 10 0\n"
      "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 "
      "1003 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
      "1004 1 0000000000000000 100 0 0 10 0\n"
      "   4: 0200007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
      "1005 1 0000000000000000 100 0 0 10 0\n"
      "   5: 0100007F:1F90 00000000:0000 0A\n"
      "   6: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
      "1006 1 0000000000000000 100 0 0 10 0\n";
  EXPECT_EQ(LoopbackListenerInodes(table, 8080), (std::set<uint64_t>{1001, 1006}));
  // Port 80 would be written 0050, which no row has. No match and an empty table both give an
  // empty set.
  EXPECT_TRUE(LoopbackListenerInodes(table, 80).empty());
  EXPECT_TRUE(LoopbackListenerInodes("", 8080).empty());
}

}  // namespace
}  // namespace ferrowyn

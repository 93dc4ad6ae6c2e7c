#include "native/platform/linux/proc_net_tcp_linux.h"

#include <arpa/inet.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace ferrowyn {

std::set<uint64_t> LoopbackListenerInodes(std::string_view proc_net_tcp, uint16_t port) {
  // The kernel prints the address as the in-memory 32-bit word, so build the text the same way.
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "%08X:%04X", htonl(INADDR_LOOPBACK), port);
  constexpr std::string_view kListen = "0A";

  std::set<uint64_t> inodes;
  std::istringstream lines{std::string(proc_net_tcp)};
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    if (local != wanted || state != kListen) {
      continue;
    }
    try {
      inodes.insert(std::stoull(inode));
    } catch (...) {
    }
  }
  return inodes;
}

}  // namespace ferrowyn

#pragma once

#include <cstdint>
#include <set>
#include <string_view>

namespace ferrowyn {

// The socket inodes of the LISTEN rows for exactly 127.0.0.1:port in the text of /proc/net/tcp.
std::set<uint64_t> LoopbackListenerInodes(std::string_view proc_net_tcp, uint16_t port);

}  // namespace ferrowyn

#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// The abstract-namespace address "@<name>" of a local pipe; false when the name does not fit.
bool AbstractSocketAddress(const std::string& name, sockaddr_un& address, socklen_t& length);

// Waits until `fd` (a socket or a pipe) has one of `events` (poll's) or the deadline passes: ok,
// kTimeout, or the poll's error.
OsStatus AwaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

// The process id at the other end of a connected Unix socket (SO_PEERCRED).
OsResult<uint32_t> PeerProcessId(int fd);

// Sends or receives exactly `size` bytes on a non-blocking socket before the deadline passes:
// kTimeout when time runs out, kBrokenPipe when the peer has closed.
OsStatus SendExactly(int fd, const void* data, size_t size, uint32_t timeout_ms);
OsStatus ReceiveExactly(int fd, void* data, size_t size, uint32_t timeout_ms);

}  // namespace ferrowyn

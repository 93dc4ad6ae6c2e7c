#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn::standin {

// Blocking socket helpers that give up as soon as `stop_fd` (an eventfd) becomes readable.

enum class WaitResult { kReady, kStopped, kTimedOut, kError };

// Waits until `fd` has the `events` (poll flags) or the stop descriptor fires.
WaitResult WaitFor(int fd, short events, int stop_fd, int timeout_ms);

// Writes every byte; false on error or stop.
bool SendAll(int fd, std::string_view bytes, int stop_fd);

enum class ConnectError { kNone, kResolve, kRefused, kUnreachable, kTimedOut, kStopped, kOther };

struct ConnectResult {
  ScopedFd fd;
  ConnectError error = ConnectError::kNone;
};

// Opens a TCP connection to host:port (name or address), trying each resolved address.
ConnectResult ConnectTcp(const std::string& host, uint16_t port, int stop_fd);

// Copies bytes both ways until both directions have ended, one side fails, or stop fires.
// A half-close on one side is passed on to the other.
void Relay(int client_fd, int remote_fd, int stop_fd);

// Reads and drops whatever arrives until the peer closes or stop fires.
void DrainUntilClosed(int fd, int stop_fd);

}  // namespace ferrowyn::standin

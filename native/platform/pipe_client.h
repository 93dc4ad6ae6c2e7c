#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// One open client end of a local pipe; closed when destroyed. Not thread-safe.
class PipeConnection {
 public:
  virtual ~PipeConnection() = default;

  // The id of the process that created the pipe (its server).
  virtual OsResult<uint32_t> ServerProcessId() = 0;

  // Transfer exactly `size` bytes or fail; a short transfer is a failure. kTimeout (1460) when
  // the bytes have not all gone (or come) within timeout_ms; kBrokenPipe (109) when the server
  // closed its end first. After a failure the connection is in an unknown position and only
  // good for closing. No transfer is left pending when these return.
  virtual OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) = 0;
  virtual OsStatus Read(void* data, size_t size, uint32_t timeout_ms) = 0;
};

// Opens the client end of a named local pipe (Windows: "\\.\pipe\<name>"; Linux: the abstract
// Unix socket "@<name>"). Thread-safe.
class PipeClient {
 public:
  virtual ~PipeClient() = default;

  // Connects and waits up to wait_ms for the server to take this client, as WaitNamedPipe does:
  // while the one instance is serving someone else the wait goes on, so a server that is just
  // finishing its previous client is reached. kFileNotFound (2) when no server has the pipe
  // open; kPipeBusy (231) when its instance is still taken when the wait ends.
  virtual OsResult<std::unique_ptr<PipeConnection>> Open(const std::string& name,
                                                         uint32_t wait_ms) = 0;
};

// The real pipe client (one shared instance).
PipeClient& SystemPipeClient();

}  // namespace ferrowyn

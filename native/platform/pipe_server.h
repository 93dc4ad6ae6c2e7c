#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// The server end of one connected client; the client is disconnected when this is destroyed.
// Not thread-safe.
class PipeServerConnection {
 public:
  virtual ~PipeServerConnection() = default;

  // The id of the process at the client end.
  virtual OsResult<uint32_t> ClientProcessId() = 0;

  // Transfer exactly `size` bytes or fail, as PipeConnection does: kTimeout (1460) when time ran
  // out, kBrokenPipe (109) when the client closed its end first.
  virtual OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) = 0;
  virtual OsStatus Read(void* data, size_t size, uint32_t timeout_ms) = 0;
};

// The one instance of a named pipe, existing from CreateInstance until it is destroyed. While it
// serves a client, other callers fail to open the pipe with kPipeBusy; once it is gone and
// before the next instance exists, callers find no pipe (kFileNotFound). Not thread-safe.
class PipeInstance {
 public:
  virtual ~PipeInstance() = default;

  // Waits up to slice_ms for a client and takes it (greeting it as the pipe client expects).
  // kWaitTimeout when none came; kOperationAborted (995) when the server was woken (Wake).
  // At most one client per instance: a second call after a client was taken fails with
  // kPipeConnected (535).
  virtual OsResult<std::unique_ptr<PipeServerConnection>> WaitForClient(uint32_t slice_ms) = 0;
};

// The server of one named local pipe (Windows: "\\.\pipe\<name>"; Linux: the abstract Unix
// socket "@<name>"), one instance at a time.
class PipeServer {
 public:
  virtual ~PipeServer() = default;

  // Creates the pipe's instance. Fails with kAccessDenied when any other instance of the name
  // exists, this server's or another process's (the first-instance rule).
  virtual OsResult<std::unique_ptr<PipeInstance>> CreateInstance() = 0;

  // Makes the current or next WaitForClient return kOperationAborted at once; that return uses
  // up every wake given before it. Thread-safe (a control handler calls it).
  virtual void Wake() = 0;
};

// A server for the pipe `name`.
OsResult<std::unique_ptr<PipeServer>> CreatePipeServer(const std::string& name);

}  // namespace ferrowyn

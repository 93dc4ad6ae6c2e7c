/*
 * Moves one message over either end of the pipe: both public overloads forward to one template,
 * which picks Write or Read by direction and reduces the status to a bool.
 */
#include "native/engine/tun_pipe_transfer.h"

namespace ferrowyn {
namespace {

// Both ends transfer through the same Write/Read contract.
template <typename Connection>
bool Transfer(Connection& connection, void* buffer, size_t size, PipeDirection direction,
              uint32_t timeout_ms) {
  const OsStatus status = direction == PipeDirection::kWrite
                              ? connection.Write(buffer, size, timeout_ms)
                              : connection.Read(buffer, size, timeout_ms);
  // The error code is dropped here, so TunClient reports a time-out and every other transfer
  // failure alike as 1460.
  return status.ok();
}

}  // namespace

bool TransferPipeMessage(PipeConnection& connection, void* buffer, size_t size,
                         PipeDirection direction, uint32_t timeout_ms) {
  return Transfer(connection, buffer, size, direction, timeout_ms);
}

bool TransferPipeMessage(PipeServerConnection& connection, void* buffer, size_t size,
                         PipeDirection direction, uint32_t timeout_ms) {
  return Transfer(connection, buffer, size, direction, timeout_ms);
}

}  // namespace ferrowyn

#include "native/engine/tun_pipe_transfer.h"

namespace ferrowyn {

bool TransferPipeMessage(PipeConnection& connection, void* buffer, size_t size,
                         PipeDirection direction, uint32_t timeout_ms) {
  const OsStatus status = direction == PipeDirection::kWrite
                              ? connection.Write(buffer, size, timeout_ms)
                              : connection.Read(buffer, size, timeout_ms);
  return status.ok();
}

}  // namespace ferrowyn

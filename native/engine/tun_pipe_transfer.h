#pragma once

#include <cstddef>
#include <cstdint>

#include "native/platform/pipe_client.h"
#include "native/platform/pipe_server.h"

namespace ferrowyn {

enum class PipeDirection { kWrite, kRead };

// One write or read of exactly `size` bytes within timeout_ms, on either end of the pipe. True
// only when every byte went (or came); a time-out or a short transfer is false, and nothing is
// left in flight afterwards, so the buffer and the connection may be released at once.
bool TransferPipeMessage(PipeConnection& connection, void* buffer, size_t size,
                         PipeDirection direction, uint32_t timeout_ms);
bool TransferPipeMessage(PipeServerConnection& connection, void* buffer, size_t size,
                         PipeDirection direction, uint32_t timeout_ms);

}  // namespace ferrowyn

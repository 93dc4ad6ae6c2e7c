#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Moves exactly `size` bytes over an overlapped pipe handle within timeout_ms, in as many pieces
// as the pipe takes. kTimeout (1460) when time ran out, kBrokenPipe (109) when the other end
// closed; a transfer still pending is cancelled and finished before these return.
OsStatus WritePipeExactly(HANDLE pipe, const void* data, size_t size, uint32_t timeout_ms);
OsStatus ReadPipeExactly(HANDLE pipe, void* data, size_t size, uint32_t timeout_ms);

// Waits up to timeout_ms for the other end to close, reading and dropping anything it still
// sends. Lets a server hand its last bytes over before it disconnects, which would discard them.
void WaitForPipeClose(HANDLE pipe, uint32_t timeout_ms);

}  // namespace ferrowyn

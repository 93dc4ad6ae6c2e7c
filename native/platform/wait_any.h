#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/platform/os_result.h"
#include "native/platform/waitable.h"

namespace ferrowyn {

// Waits until one of the objects is signalled or timeout_ms passed (0: only look; kInfiniteWait
// from process.h: no limit). When several are signalled the first in the
// caller's order wins, as with WaitForMultipleObjects. Returns the index of that object;
// kWaitTimeout when none was signalled in time; kInvalidParameter for an empty list or a null
// entry; kInvalidHandle when a handle is not valid. Thread-safe as far as the objects are.
OsResult<size_t> WaitAny(const std::vector<Waitable*>& objects, uint32_t timeout_ms);

}  // namespace ferrowyn

#include <windows.h>

#include <vector>

#include "native/platform/process.h"
#include "native/platform/wait_any.h"

namespace ferrowyn {

OsResult<size_t> WaitAny(const std::vector<Waitable*>& objects, uint32_t timeout_ms) {
  using Result = OsResult<size_t>;
  if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) {
    return Result::Fail(win::kInvalidParameter);
  }
  std::vector<HANDLE> handles;
  handles.reserve(objects.size());
  for (Waitable* object : objects) {
    if (object == nullptr) return Result::Fail(win::kInvalidParameter);
    handles.push_back(reinterpret_cast<HANDLE>(object->WaitHandle()));
  }
  // The system takes an auto-reset signal as part of the wait and reports the lowest index among
  // the signalled objects, which is the callers' order.
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                              FALSE, timeout_ms == kInfiniteWait ? INFINITE
                                                                                 : timeout_ms);
  if (result < WAIT_OBJECT_0 + handles.size()) return Result::Ok(result - WAIT_OBJECT_0);
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + handles.size()) {
    return Result::Ok(result - WAIT_ABANDONED_0);
  }
  if (result == WAIT_TIMEOUT) return Result::Fail(win::kWaitTimeout);
  return Result::Fail(GetLastError());
}

}  // namespace ferrowyn

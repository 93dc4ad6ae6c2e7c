#pragma once

#include <cstdint>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// A service's state, numbered as the Service Control Manager numbers them.
enum class ServiceState : uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};

struct ServiceStatus {
  ServiceState state = ServiceState::kStopped;
  uint32_t process_id = 0;       // 0 unless the service's process runs
  uint32_t win32_exit_code = 0;  // the error the service reported when it stopped
};

// The client side of the service manager: what callers that only look at a service need.
// Thread-safe; each call asks the manager afresh and holds nothing open.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // The current status of the service `name`. kServiceDoesNotExist (1060) when no such service
  // is registered; kAccessDenied (5) when the caller may not query it; another number when the
  // manager itself cannot be reached.
  virtual OsResult<ServiceStatus> QueryStatus(const std::string& name) = 0;
};

}  // namespace ferrowyn

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "native/platform/os_result.h"
#include "native/platform/process_env.h"
#include "native/platform/service_manager.h"

namespace ferrowyn {

// What a service reports about itself (SERVICE_STATUS of an own-process service).
struct ServiceStatusReport {
  ServiceState state = ServiceState::kStopped;
  uint32_t controls_accepted = 0;  // kAccept* bits
  uint32_t win32_exit_code = 0;
  uint32_t service_exit_code = 0;
  uint32_t check_point = 0;
  uint32_t wait_hint_ms = 0;
};

// Called on the dispatcher's thread for every control the manager hands to the service: the
// control code (a ServiceControl value or any other number) and, for power events, the event
// type. Returns the Windows error number the manager passes back to the sender.
using ServiceControlHandler = std::function<uint32_t(uint32_t control, uint32_t event_type)>;

// The service side of the manager, as its service main sees it.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // The handler for every later control (RegisterServiceCtrlHandlerEx). Call once, first.
  virtual OsStatus RegisterControlHandler(ServiceControlHandler handler) = 0;
  // Publishes the status (SetServiceStatus). Thread-safe.
  virtual OsStatus ReportStatus(const ServiceStatusReport& status) = 0;
};

using ServiceMain = std::function<void(ServiceHost& host)>;

// Runs the service `name` for the manager (StartServiceCtrlDispatcher): the service main on a
// thread of its own, controls on the calling thread, until the service main returns. 0 then;
// kFailedServiceControllerConnect (1063) when the process was not started by the manager as that
// service (as when run from a console); another number when the manager cannot be reached.
uint32_t RunServiceDispatcher(const std::string& name, const ServiceMain& service_main,
                              ProcessEnv& env = SystemProcessEnv());

}  // namespace ferrowyn

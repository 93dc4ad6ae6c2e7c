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

// When the manager starts a service by itself.
enum class ServiceStartType : uint32_t {
  kAutoStart = 2,
  kDemandStart = 3,
  kDisabled = 4,
};

// Controls sent to a running service, numbered as Windows numbers them.
enum class ServiceControl : uint32_t {
  kStop = 1,
  kInterrogate = 4,
  kShutdown = 5,
  kPowerEvent = 13,
};

// The power event that announces a suspend (PBT_APMSUSPEND), sent as the event type of
// ServiceControl::kPowerEvent.
inline constexpr uint32_t kPowerEventSuspend = 4;

// The controls a running service accepts (SERVICE_ACCEPT_*), or-ed together.
inline constexpr uint32_t kAcceptStop = 0x1;
inline constexpr uint32_t kAcceptShutdown = 0x4;
inline constexpr uint32_t kAcceptPowerEvent = 0x40;

// A service's registration.
struct ServiceConfig {
  // The command line the manager starts: the image path in double quotes, then any arguments.
  std::string binary_path;
  std::string display_name;
  std::string description;
  ServiceStartType start_type = ServiceStartType::kDemandStart;
};

// The client side of the service manager. Thread-safe; each call asks the manager afresh and
// holds nothing open. Every call that names a service fails with kServiceDoesNotExist (1060)
// when no such service is registered, kAccessDenied (5) when the caller may not do it, and
// another number when the manager itself cannot be reached.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // The current status of the service `name`. A service whose process ended without reporting
  // that it stopped reads as stopped, with its last exit code or kProcessAborted (1067).
  virtual OsResult<ServiceStatus> QueryStatus(const std::string& name) = 0;

  // Registers a new own-process service. kServiceExists (1073) when the name is taken;
  // kServiceMarkedForDelete (1072) while a deleted service's process still runs.
  virtual OsStatus CreateService(const std::string& name, const ServiceConfig& config) = 0;

  // The registration as stored.
  virtual OsResult<ServiceConfig> QueryConfig(const std::string& name) = 0;

  // Sets the start type and the binary path; everything else stays.
  virtual OsStatus ChangeConfig(const std::string& name, ServiceStartType start_type,
                                const std::string& binary_path) = 0;

  virtual OsStatus SetDescription(const std::string& name, const std::string& description) = 0;

  // Starts the service's process without arguments; its status is start pending until the
  // service reports otherwise. kServiceAlreadyRunning (1056) when its process runs; the error of
  // starting the binary when that fails (kFileNotFound, say).
  virtual OsStatus StartService(const std::string& name) = 0;

  // Hands a control to the running service and returns what its control handler answered.
  // kServiceNotActive (1062) when it does not run; kServiceCannotAcceptCtrl (1061) when its
  // current status does not accept the control.
  virtual OsStatus ControlService(const std::string& name, ServiceControl control,
                                  uint32_t event_type = 0) = 0;

  // Removes the registration; a service whose process still runs is marked for delete and
  // disappears when it stops. kServiceMarkedForDelete (1072) when it is marked already.
  virtual OsStatus DeleteService(const std::string& name) = 0;

  // Whether the caller holds what installing and removing the service `name` take: the manager
  // opened with the rights to connect and to create services, and the service with every right.
  // Ok when all are granted; kServiceDoesNotExist when the manager's are and no such service is
  // registered; kAccessDenied when any is refused. Nothing is changed.
  virtual OsStatus CheckInstallAccess(const std::string& name) = 0;
};

// The machine's service manager (one shared instance). Linux: a small registry of our own in the
// folder $FERROWYN_SCM_ROOT (default /var/lib/ferrowyn-scm), one folder per service.
ServiceManager& SystemServiceManager();

}  // namespace ferrowyn

#pragma once

#include <string>

#include "native/platform/process.h"
#include "native/platform/service_manager.h"

namespace ferrowyn {

// The service manager on Linux: our own small registry in one folder (see
// service_registry_files_linux.h). Starting a service spawns its binary with the marker variables
// that let the service's dispatcher connect; the service's process then owns its status file and
// its control socket.
class ServiceRegistry : public ServiceManager {
 public:
  ServiceRegistry(std::string root, ProcessLauncher& launcher);

  OsResult<ServiceStatus> QueryStatus(const std::string& name) override;
  OsStatus CreateService(const std::string& name, const ServiceConfig& config) override;
  OsResult<ServiceConfig> QueryConfig(const std::string& name) override;
  OsStatus ChangeConfig(const std::string& name, ServiceStartType start_type,
                        const std::string& binary_path) override;
  OsStatus SetDescription(const std::string& name, const std::string& description) override;
  OsStatus StartService(const std::string& name) override;
  OsStatus ControlService(const std::string& name, ServiceControl control,
                          uint32_t event_type = 0) override;
  OsStatus DeleteService(const std::string& name) override;
  OsStatus CheckInstallAccess(const std::string& name) override;

 private:
  // The status as callers see it: a process that ended without reporting stopped reads as
  // stopped. Purges a service marked for delete once its process is gone (then 1060).
  OsResult<ServiceStatus> CurrentStatus(const std::string& name, uint32_t* controls_accepted);
  bool ProcessAlive(uint32_t pid, uint64_t creation_time);

  const std::string root_;
  ProcessLauncher& launcher_;
};

}  // namespace ferrowyn

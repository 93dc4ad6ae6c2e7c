#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "native/platform/service_manager.h"

namespace ferrowyn {

// A service manager with scripted services. Unknown names answer kServiceDoesNotExist.
// Thread-safe.
class FakeServiceManager : public ServiceManager {
 public:
  OsResult<ServiceStatus> QueryStatus(const std::string& name) override;
  OsStatus CreateService(const std::string& name, const ServiceConfig& config) override;
  OsResult<ServiceConfig> QueryConfig(const std::string& name) override;
  OsStatus ChangeConfig(const std::string& name, ServiceStartType start_type,
                        const std::string& binary_path) override;
  OsStatus SetDescription(const std::string& name, const std::string& description) override;
  // Moves a registered service to running (pid 1) unless a start handler decides otherwise.
  OsStatus StartService(const std::string& name) override;
  // Records the control; a running service answers ok (stop and shutdown stop it) unless a
  // control handler decides otherwise.
  OsStatus ControlService(const std::string& name, ServiceControl control,
                          uint32_t event_type) override;
  OsStatus DeleteService(const std::string& name) override;
  OsStatus CheckInstallAccess(const std::string& name) override;

  void SetStatus(const std::string& name, ServiceStatus status);
  // The service's queries fail with this error (kAccessDenied, say) until SetStatus again.
  void FailQueriesWith(const std::string& name, uint32_t error);
  void Remove(const std::string& name);
  // Every query fails with this error, as when the manager cannot be reached; kSuccess undoes.
  void FailManagerWith(uint32_t error);
  // The next call of this operation ("create", "change_config", "start", "delete",
  // "install_access") fails.
  void FailNext(const std::string& operation, uint32_t error);

  // Runs instead of the default start or control (with the manager's lock released): return the
  // answer; change statuses through SetStatus.
  using StartHandler = std::function<OsStatus(const std::string& name)>;
  using ControlHandler =
      std::function<OsStatus(const std::string& name, ServiceControl control, uint32_t event)>;
  void SetStartHandler(StartHandler handler);
  void SetControlHandler(ControlHandler handler);

  int queries();
  bool registered(const std::string& name);
  std::vector<ServiceControl> controls();
  // Every operation other than QueryStatus, in order ("create FerrowynTun", "start ...", ...).
  std::vector<std::string> calls();

 private:
  OsStatus TakeFailure(const std::string& operation);
  bool Exists(const std::string& name);

  std::mutex mutex_;
  std::map<std::string, OsResult<ServiceStatus>> services_;
  std::map<std::string, ServiceConfig> configs_;
  std::map<std::string, uint32_t> next_failures_;
  StartHandler start_handler_;
  ControlHandler control_handler_;
  std::vector<ServiceControl> controls_;
  std::vector<std::string> calls_;
  uint32_t manager_error_ = 0;
  int queries_ = 0;
};

}  // namespace ferrowyn

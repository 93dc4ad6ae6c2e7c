#pragma once

#include <map>
#include <mutex>
#include <string>

#include "native/platform/service_manager.h"

namespace ferrowyn {

// A service manager with scripted services. Unknown names answer kServiceDoesNotExist.
// Thread-safe.
class FakeServiceManager : public ServiceManager {
 public:
  OsResult<ServiceStatus> QueryStatus(const std::string& name) override;

  void SetStatus(const std::string& name, ServiceStatus status);
  // The service's queries fail with this error (kAccessDenied, say) until SetStatus again.
  void FailQueriesWith(const std::string& name, uint32_t error);
  void Remove(const std::string& name);
  // Every query fails with this error, as when the manager cannot be reached; kSuccess undoes.
  void FailManagerWith(uint32_t error);

  int queries();

 private:
  std::mutex mutex_;
  std::map<std::string, OsResult<ServiceStatus>> services_;
  uint32_t manager_error_ = 0;
  int queries_ = 0;
};

}  // namespace ferrowyn

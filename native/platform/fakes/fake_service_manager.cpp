#include "native/platform/fakes/fake_service_manager.h"

namespace ferrowyn {

OsResult<ServiceStatus> FakeServiceManager::QueryStatus(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++queries_;
  if (manager_error_ != 0) {
    return OsResult<ServiceStatus>::Fail(manager_error_);
  }
  auto found = services_.find(name);
  if (found == services_.end()) {
    return OsResult<ServiceStatus>::Fail(win::kServiceDoesNotExist);
  }
  return found->second;
}

void FakeServiceManager::SetStatus(const std::string& name, ServiceStatus status) {
  std::lock_guard lock(mutex_);
  services_.insert_or_assign(name, OsResult<ServiceStatus>::Ok(status));
}

void FakeServiceManager::FailQueriesWith(const std::string& name, uint32_t error) {
  std::lock_guard lock(mutex_);
  services_.insert_or_assign(name, OsResult<ServiceStatus>::Fail(error));
}

void FakeServiceManager::Remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  services_.erase(name);
}

void FakeServiceManager::FailManagerWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  manager_error_ = error;
}

int FakeServiceManager::queries() {
  std::lock_guard lock(mutex_);
  return queries_;
}

}  // namespace ferrowyn

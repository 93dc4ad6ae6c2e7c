/*
 * Simulates a service control manager in memory. One map holds each service's status or scripted
 * query error, another its configuration. Operations that act on a service log the call first,
 * then look for failures, then act. Start and control requests go to a test's handler when one is
 * set, and that handler runs outside the lock.
 */
#include "native/platform/fakes/fake_service_manager.h"

namespace ferrowyn {

OsResult<ServiceStatus> FakeServiceManager::QueryStatus(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Counts failed queries too; queries are not added to calls_.
  ++queries_;
  if (manager_error_ != 0) {
    return OsResult<ServiceStatus>::Fail(manager_error_);
  }
  auto found = services_.find(name);
  if (found == services_.end()) {
    return OsResult<ServiceStatus>::Fail(win::kServiceDoesNotExist);
  }
  // The stored entry may itself be an error, placed there by FailQueriesWith.
  return found->second;
}

// The caller must hold mutex_; registered() is the locking form. Either map is enough, because
// SetStatus adds a status without a configuration.
bool FakeServiceManager::Exists(const std::string& name) {
  return services_.count(name) != 0 || configs_.count(name) != 0;
}

// Returns the scripted failure for an operation, if there is one; the caller must hold mutex_. The
// manager error persists and leaves queued failures untouched. A FailNext entry is used once:
// after FailNext("start", 5), one StartService fails with 5 and the next proceeds.
OsStatus FakeServiceManager::TakeFailure(const std::string& operation) {
  if (manager_error_ != 0) {
    return OsStatus::Fail(manager_error_);
  }
  auto found = next_failures_.find(operation);
  if (found == next_failures_.end()) {
    return OsStatus::Ok();
  }
  // The error is copied out first because erase invalidates the iterator.
  const uint32_t error = found->second;
  next_failures_.erase(found);
  return OsStatus::Fail(error);
}

OsStatus FakeServiceManager::CreateService(const std::string& name, const ServiceConfig& config) {
  std::lock_guard lock(mutex_);
  calls_.push_back("create " + name);
  if (OsStatus failed = TakeFailure("create"); !failed) {
    return failed;
  }
  if (Exists(name)) {
    return OsStatus::Fail(win::kServiceExists);
  }
  configs_[name] = config;
  services_.insert_or_assign(name, OsResult<ServiceStatus>::Ok(ServiceStatus{}));
  return OsStatus::Ok();
}

OsResult<ServiceConfig> FakeServiceManager::QueryConfig(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto found = configs_.find(name);
  // A service known only through SetStatus has no configuration, so it is reported here as
  // missing.
  if (found == configs_.end()) {
    return OsResult<ServiceConfig>::Fail(win::kServiceDoesNotExist);
  }
  return OsResult<ServiceConfig>::Ok(found->second);
}

OsStatus FakeServiceManager::ChangeConfig(const std::string& name, ServiceStartType start_type,
                                          const std::string& binary_path) {
  std::lock_guard lock(mutex_);
  calls_.push_back("change_config " + name);
  if (OsStatus failed = TakeFailure("change_config"); !failed) {
    return failed;
  }
  if (!Exists(name)) {
    return OsStatus::Fail(win::kServiceDoesNotExist);
  }
  // operator[] creates an empty configuration if the service had only a status, and QueryConfig
  // will find it from then on.
  configs_[name].start_type = start_type;
  configs_[name].binary_path = binary_path;
  return OsStatus::Ok();
}

OsStatus FakeServiceManager::SetDescription(const std::string& name,
                                            const std::string& description) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set_description " + name);
  if (!Exists(name)) {
    return OsStatus::Fail(win::kServiceDoesNotExist);
  }
  configs_[name].description = description;
  return OsStatus::Ok();
}

OsStatus FakeServiceManager::StartService(const std::string& name) {
  StartHandler handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("start " + name);
    if (OsStatus failed = TakeFailure("start"); !failed) {
      return failed;
    }
    if (!Exists(name)) {
      return OsStatus::Fail(win::kServiceDoesNotExist);
    }
    // Copied under the lock but called after its release, so the handler can call SetStatus on
    // this object. With a handler set, the status changes only if the handler does that.
    handler = start_handler_;
    if (!handler) {
      auto& status = services_.insert_or_assign(name, OsResult<ServiceStatus>::Ok({})).first->second;
      if (status.ok() && status->state != ServiceState::kStopped) {
        return OsStatus::Fail(win::kServiceAlreadyRunning);
      }
      status = OsResult<ServiceStatus>::Ok({ServiceState::kRunning, 1, 0});
      return OsStatus::Ok();
    }
  }
  return handler(name);
}

OsStatus FakeServiceManager::ControlService(const std::string& name, ServiceControl control,
                                            uint32_t event_type) {
  ControlHandler handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("control " + name);
    // Recorded before the checks, so controls() also lists rejected controls.
    controls_.push_back(control);
    if (manager_error_ != 0) {
      return OsStatus::Fail(manager_error_);
    }
    auto found = services_.find(name);
    if (found == services_.end()) {
      return OsStatus::Fail(win::kServiceDoesNotExist);
    }
    handler = control_handler_;
    if (!handler) {
      // A service whose queries are scripted to fail counts as not active, as a stopped one does.
      if (!found->second.ok() || found->second->state == ServiceState::kStopped) {
        return OsStatus::Fail(win::kServiceNotActive);
      }
      // Stop and shutdown take effect at once, with no pending state in between; other controls
      // succeed without changing the status.
      if (control == ServiceControl::kStop || control == ServiceControl::kShutdown) {
        found->second = OsResult<ServiceStatus>::Ok(ServiceStatus{});
      }
      return OsStatus::Ok();
    }
  }
  return handler(name, control, event_type);
}

OsStatus FakeServiceManager::DeleteService(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("delete " + name);
  if (OsStatus failed = TakeFailure("delete"); !failed) {
    return failed;
  }
  if (!Exists(name)) {
    return OsStatus::Fail(win::kServiceDoesNotExist);
  }
  // Both maps must be cleared, or Exists would still report the service and a new CreateService
  // would fail.
  services_.erase(name);
  configs_.erase(name);
  return OsStatus::Ok();
}

void FakeServiceManager::SetStatus(const std::string& name, ServiceStatus status) {
  std::lock_guard lock(mutex_);
  // This registers an unknown name and replaces a query error set by FailQueriesWith.
  services_.insert_or_assign(name, OsResult<ServiceStatus>::Ok(status));
}

void FakeServiceManager::FailQueriesWith(const std::string& name, uint32_t error) {
  std::lock_guard lock(mutex_);
  // The error takes the place of the status, so the earlier status is lost. The name also counts
  // as registered, so CreateService would return kServiceExists.
  services_.insert_or_assign(name, OsResult<ServiceStatus>::Fail(error));
}

// Makes the service vanish without a log entry or a scripted failure, unlike DeleteService; an
// unknown name is ignored.
void FakeServiceManager::Remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  services_.erase(name);
  configs_.erase(name);
}

void FakeServiceManager::FailManagerWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  manager_error_ = error;
}

void FakeServiceManager::FailNext(const std::string& operation, uint32_t error) {
  std::lock_guard lock(mutex_);
  // One failure is held per operation, whatever the service name; a second call before it is used
  // replaces the first.
  next_failures_[operation] = error;
}

void FakeServiceManager::SetStartHandler(StartHandler handler) {
  std::lock_guard lock(mutex_);
  start_handler_ = std::move(handler);
}

void FakeServiceManager::SetControlHandler(ControlHandler handler) {
  std::lock_guard lock(mutex_);
  control_handler_ = std::move(handler);
}

int FakeServiceManager::queries() {
  std::lock_guard lock(mutex_);
  return queries_;
}

bool FakeServiceManager::registered(const std::string& name) {
  std::lock_guard lock(mutex_);
  return Exists(name);
}

std::vector<ServiceControl> FakeServiceManager::controls() {
  std::lock_guard lock(mutex_);
  return controls_;
}

std::vector<std::string> FakeServiceManager::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

OsStatus FakeServiceManager::CheckInstallAccess(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("install_access " + name);
  // A scripted failure comes before the existence check, so it is returned for an unknown service
  // too.
  if (OsStatus failed = TakeFailure("install_access"); !failed) {
    return failed;
  }
  return Exists(name) ? OsStatus::Ok() : OsStatus::Fail(win::kServiceDoesNotExist);
}

}  // namespace ferrowyn

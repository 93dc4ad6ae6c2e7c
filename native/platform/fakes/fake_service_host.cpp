/*
 * Stands in for the system side of a service: it keeps the registered handler, lets a test send
 * controls to it, and collects reported statuses.
 */
#include "native/platform/fakes/fake_service_host.h"

namespace ferrowyn {

OsStatus FakeServiceHost::RegisterControlHandler(ServiceControlHandler handler) {
  std::lock_guard lock(mutex_);
  // A refused registration leaves any earlier handler in place.
  if (registration_error_ != 0) {
    return OsStatus::Fail(registration_error_);
  }
  handler_ = std::move(handler);
  return OsStatus::Ok();
}

OsStatus FakeServiceHost::ReportStatus(const ServiceStatusReport& status) {
  std::lock_guard lock(mutex_);
  reports_.push_back(status);
  return OsStatus::Ok();
}

void FakeServiceHost::FailRegistrationWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  registration_error_ = error;
}

uint32_t FakeServiceHost::SendControl(uint32_t control, uint32_t event_type) {
  ServiceControlHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied and run outside the lock, so it can call ReportStatus without
    // deadlocking.
    handler = handler_;
  }
  return handler ? handler(control, event_type) : win::kServiceCannotAcceptCtrl;
}

bool FakeServiceHost::has_handler() {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(handler_);
}

std::vector<ServiceStatusReport> FakeServiceHost::reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

}  // namespace ferrowyn

#pragma once

#include <mutex>
#include <vector>

#include "native/platform/service_host.h"

namespace ferrowyn {

// The manager's side of a service under test: records the statuses it reports and hands it
// controls. Thread-safe.
class FakeServiceHost : public ServiceHost {
 public:
  OsStatus RegisterControlHandler(ServiceControlHandler handler) override;
  OsStatus ReportStatus(const ServiceStatusReport& status) override;

  // The next RegisterControlHandler fails with this error.
  void FailRegistrationWith(uint32_t error);
  // Runs the registered handler as the dispatcher would; kServiceCannotAcceptCtrl without one.
  uint32_t SendControl(uint32_t control, uint32_t event_type = 0);

  bool has_handler();
  std::vector<ServiceStatusReport> reports();

 private:
  std::mutex mutex_;
  ServiceControlHandler handler_;
  uint32_t registration_error_ = 0;
  std::vector<ServiceStatusReport> reports_;
};

}  // namespace ferrowyn

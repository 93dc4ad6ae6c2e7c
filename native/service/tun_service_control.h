#pragma once

#include <cstdint>

#include "native/platform/service_host.h"
#include "native/service/tun_service_signals.h"

namespace ferrowyn {

// The status the service reports: own process, the controls it accepts only while running, the
// wait hint only while stopping.
ServiceStatusReport TunServiceStatus(ServiceState state, uint32_t win32_exit_code);

// The control handler: stop and shutdown report stop pending and raise the stop request; a
// suspend power event raises the suspend request; everything else is answered and ignored.
// Always answers 0.
uint32_t TunServiceControlHandler(ServiceHost& host, TunServiceSignals& signals, uint32_t control,
                                  uint32_t event_type);

}  // namespace ferrowyn

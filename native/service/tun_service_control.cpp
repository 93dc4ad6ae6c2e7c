/*
 * Turns control codes into a status report and a raised signal, and does none of the stopping
 * itself. RequestStop wakes the service thread, which winds the session down and later reports
 * stopped.
 */
#include "native/service/tun_service_control.h"

namespace ferrowyn {
namespace {

constexpr uint32_t kStopWaitHintMs = 15000;

}  // namespace

ServiceStatusReport TunServiceStatus(ServiceState state, uint32_t win32_exit_code) {
  ServiceStatusReport status;
  status.state = state;
  status.controls_accepted =
      state == ServiceState::kRunning ? kAcceptStop | kAcceptShutdown | kAcceptPowerEvent : 0;
  status.win32_exit_code = win32_exit_code;
  status.wait_hint_ms = state == ServiceState::kStopPending ? kStopWaitHintMs : 0;
  return status;
}

uint32_t TunServiceControlHandler(ServiceHost& host, TunServiceSignals& signals, uint32_t control,
                                  uint32_t event_type) {
  switch (control) {
    case static_cast<uint32_t>(ServiceControl::kStop):
    case static_cast<uint32_t>(ServiceControl::kShutdown):
      // Stop pending goes out before the stop request, so the service thread's stopped report
      // cannot come first and then be overwritten by it.
      host.ReportStatus(TunServiceStatus(ServiceState::kStopPending, 0));
      signals.RequestStop();
      break;
    case static_cast<uint32_t>(ServiceControl::kPowerEvent):
      if (event_type == kPowerEventSuspend) {
        signals.RequestSuspend();
      }
      break;
    default:
      break;
  }
  return win::kSuccess;
}

}  // namespace ferrowyn

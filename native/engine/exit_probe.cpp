/*
 * Sends one HTTPS request through the local proxy port and joins the answer with the state of the
 * mihomo process. The process is looked at after the request, so an answer does not count if
 * mihomo has ended by then.
 */
#include "native/engine/exit_probe.h"

#include <optional>
#include <string>

#include "native/platform/win_errors.h"

namespace ferrowyn {

bool ProbeExit(int32_t local_port, Process* mihomo_process, uint32_t* status, HttpsClient& https,
               const ExitProbeSettings& settings) {
  std::optional<uint32_t> status_code;
  uint32_t error = win::kWinHttpCannotConnect;  // a port that no proxy can listen on
  if (local_port >= 1 && local_port <= 65535) {
    HttpsProxyRequest request;
    request.host = settings.host;
    request.port = settings.port;
    request.path = "/generate_204";
    request.proxy_port = static_cast<uint16_t>(local_port);
    request.user_agent = "FerrowynExitProbe";
    request.ca_bundle_path = settings.ca_bundle_path;
    request.phase_timeout_ms = kExitProbeTimeoutMs;
    const OsResult<uint32_t> answer = https.HttpsGetViaProxy(request);
    if (answer.ok()) {
      status_code = answer.value();
    } else {
      error = answer.error();
    }
  }

  // A zero-time wait that times out means the process still runs; a wait that fails otherwise
  // counts as not running.
  const bool mihomo_running =
      mihomo_process != nullptr && mihomo_process->Wait(0).error() == win::kWaitTimeout;
  if (status != nullptr) {
    // A request error wins over an ended process, so 1067 appears only when a status code was
    // read.
    if (!status_code) {
      *status = error;
    } else if (!mihomo_running) {
      *status = win::kProcessAborted;
    } else {
      *status = *status_code == 204 ? 0 : win::kWinHttpInvalidServerResponse;
    }
  }
  return status_code && *status_code == 204 && mihomo_running;
}

std::string ExitProbeDetails(uint32_t status, HttpsClient& https) {
  std::string details = std::to_string(status);
  if (status != win::kWinHttpInternalError) return details;
  const std::string missing = https.MissingPart();
  if (!missing.empty()) details += " (" + missing + ")";
  return details;
}

}  // namespace ferrowyn

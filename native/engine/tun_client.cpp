#include "native/engine/tun_client.h"

#include <memory>
#include <utility>

#include "native/engine/tun_pipe_transfer.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {

TunClient::TunClient(PipeClient& pipes, ServiceManager& services, std::string pipe_name,
                     std::string service_name)
    : pipes_(pipes),
      services_(services),
      pipe_name_(std::move(pipe_name)),
      service_name_(std::move(service_name)) {}

TunReply TunClient::SendTunRequest(const TunRequest& request, uint32_t timeout_ms) {
  const OsResult<ServiceStatus> status = services_.QueryStatus(service_name_);
  if (!status) {
    // A missing service or a refused query means "not active"; only a manager that cannot be
    // reached at all reports its own error.
    const bool service_level =
        status.error() == win::kServiceDoesNotExist || status.error() == win::kAccessDenied;
    return FailureTunReply(service_level ? win::kServiceNotActive : status.error());
  }
  if (status->state != ServiceState::kRunning) return FailureTunReply(win::kServiceNotActive);
  const uint32_t service_pid = status->process_id;

  OsResult<std::unique_ptr<PipeConnection>> opened = pipes_.Open(pipe_name_, kTunPipeWaitMs);
  if (!opened) return FailureTunReply(opened.error());
  std::unique_ptr<PipeConnection> connection = std::move(opened).value();

  // A process that took the pipe's name before the service did is never sent a request.
  const OsResult<uint32_t> server_pid = connection->ServerProcessId();
  if (!server_pid || *server_pid != service_pid) return FailureTunReply(win::kAccessDenied);

  TunRequestBytes request_bytes = EncodeTunRequest(request);
  TunReplyBytes reply_bytes{};
  const bool exchanged =
      TransferPipeMessage(*connection, request_bytes.data(), request_bytes.size(),
                          PipeDirection::kWrite, timeout_ms) &&
      TransferPipeMessage(*connection, reply_bytes.data(), reply_bytes.size(), PipeDirection::kRead,
                          timeout_ms);
  connection.reset();
  if (!exchanged) return FailureTunReply(win::kTimeout);

  const std::optional<TunReply> reply = DecodeTunReply(reply_bytes);
  if (!reply || !TunReplyPassesChecks(*reply)) return FailureTunReply(win::kInvalidData);
  return *reply;
}

}  // namespace ferrowyn

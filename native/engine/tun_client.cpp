#include "native/engine/tun_client.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "native/engine/tun_pipe_transfer.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {

TunClient::TunClient(PipeClient& pipes, ServiceManager& services, Clock& clock,
                     std::string pipe_name, std::string service_name)
    : pipes_(pipes),
      services_(services),
      clock_(clock),
      pipe_name_(std::move(pipe_name)),
      service_name_(std::move(service_name)) {}

uint32_t TunClient::RunningServiceProcess(uint32_t& process_id) {
  const OsResult<ServiceStatus> status = services_.QueryStatus(service_name_);
  if (!status) {
    // A missing service or a refused query means "not active"; only a manager that cannot be
    // reached at all reports its own error.
    const bool service_level =
        status.error() == win::kServiceDoesNotExist || status.error() == win::kAccessDenied;
    return service_level ? win::kServiceNotActive : status.error();
  }
  if (status->state != ServiceState::kRunning) return win::kServiceNotActive;
  process_id = status->process_id;
  return win::kSuccess;
}

OsResult<std::unique_ptr<PipeConnection>> TunClient::OpenServicePipe(uint32_t service_pid,
                                                                     uint32_t look_ms) {
  using Result = OsResult<std::unique_ptr<PipeConnection>>;
  // The service serves one client on its one instance, then closes it and creates the next: a
  // caller arriving meanwhile finds the instance taken or no pipe. While the same service
  // process still runs, both are the instance being replaced, and the looking covers them.
  const uint64_t deadline = clock_.NowMs() + look_ms;
  for (;;) {
    const uint64_t now = clock_.NowMs();
    const uint64_t left = now < deadline ? deadline - now : 0;
    Result opened =
        pipes_.Open(pipe_name_, static_cast<uint32_t>(std::min<uint64_t>(left, kTunPipeWaitMs)));
    if (opened || (opened.error() != win::kFileNotFound && opened.error() != win::kPipeBusy)) {
      return opened;
    }
    if (clock_.NowMs() + kTunPipeAbsentPauseMs > deadline) return opened;
    clock_.SleepMs(kTunPipeAbsentPauseMs);
    // A service that stopped (or was started again) meanwhile never gets its pipe back.
    uint32_t pid = 0;
    const uint32_t error = RunningServiceProcess(pid);
    if (error != win::kSuccess) return Result::Fail(error);
    if (pid != service_pid) return Result::Fail(win::kServiceNotActive);
  }
}

TunReply TunClient::SendTunRequest(const TunRequest& request, uint32_t timeout_ms) {
  uint32_t service_pid = 0;
  if (const uint32_t error = RunningServiceProcess(service_pid); error != win::kSuccess) {
    return FailureTunReply(error);
  }

  OsResult<std::unique_ptr<PipeConnection>> opened =
      OpenServicePipe(service_pid, TunPipeLookMs(timeout_ms));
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

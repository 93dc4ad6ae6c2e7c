/*
 * Ties one TUN session to one client process and answers requests over the pipe. Serve lets Carry
 * check the client and run the command, then adds the engine's state and port, so a refused client
 * gets them too. Supervise ends the session when the owner exits, the engine reports an error or
 * health checks keep failing. generation_ links a background check to the session it was started
 * for, so a late result is dropped.
 */
#include "native/service/tun_session.h"

#include "native/engine/tun_pipe_transfer.h"
#include "native/engine/tun_request.h"
#include "native/service/tun_request_args.h"
#include "native/service/verify_pipe_client.h"

namespace ferrowyn {
namespace {

constexpr uint32_t kTransferTimeoutMs = 3000;
constexpr uint64_t kHealthIntervalMs = 30000;
constexpr int kHealthFailuresToRelease = 3;
constexpr std::string_view kOwnedElsewhere = "TUN is owned by another client session.";

}  // namespace

// The check uses the engine by reference on another thread, so the engine must stay alive until
// the future is ready. FinishHealthCheck is the wait for that.
HealthCheckStarter AsyncHealthCheck() {
  return [](TunEngine& engine) {
    return std::async(std::launch::async, [&engine] { return engine.CheckHealth(); });
  };
}

TunSessionSupervisor::TunSessionSupervisor(Deps deps) : deps_(std::move(deps)) {}

TunSessionSupervisor::~TunSessionSupervisor() { FinishHealthCheck(); }

bool TunSessionSupervisor::OwnerEnded() {
  return owner_process_ != nullptr && owner_process_->Wait(0).ok();
}

bool TunSessionSupervisor::OwnerStillRuns() {
  if (owner_process_ == nullptr) {
    return false;
  }
  const OsStatus waited = owner_process_->Wait(0);
  return !waited.ok() && waited.error() == win::kWaitTimeout;
}

TunReply TunSessionSupervisor::Serve(PipeServerConnection& connection) {
  TunReply reply = Carry(connection);
  reply.state = static_cast<uint32_t>(TunReplyStateCode(deps_.engine));
  reply.port = deps_.engine.LocalPort();
  TunReplyBytes bytes = EncodeTunReply(reply);
  // A failed write is the client's to notice: it reports its own time-out.
  TransferPipeMessage(connection, bytes.data(), bytes.size(), PipeDirection::kWrite,
                      kTransferTimeoutMs);
  return reply;
}

TunReply TunSessionSupervisor::Carry(PipeServerConnection& connection) {
  TunReply reply;
  auto client = VerifyPipeClient(connection, deps_.launcher, deps_.expected_client_image);
  if (!client) {
    reply.error = win::kAccessDenied;
    return reply;
  }
  TunRequestBytes bytes{};
  std::optional<TunRequest> request;
  if (TransferPipeMessage(connection, bytes.data(), bytes.size(), PipeDirection::kRead,
                          kTransferTimeoutMs)) {
    request = DecodeTunRequest(bytes);
  }
  if (!request || !ValidateTunRequest(*request)) {
    reply.error = win::kInvalidData;
    return reply;
  }
  // An owner that cannot be shown to run still holds the session: refuse rather than let a
  // reused process id in.
  if (owner_pid_ != 0 && (client->process_id != owner_pid_ || !OwnerStillRuns())) {
    // Status and disconnect requests from another process end here as well, not just connects.
    reply.error = win::kBusy;
    reply.message = ReplyMessage(kOwnedElsewhere);
    return reply;
  }
  switch (static_cast<TunCommand>(request->command)) {
    case TunCommand::kConnect: {
      const RuntimeResult connected = deps_.engine.Connect(TunRequestToConnectArgs(*request));
      if (connected.ok) {
        // A repeated Connect by the owner also starts a new generation, so a check begun before it
        // cannot count against the new connection.
        ++generation_;
        health_failures_ = 0;
        next_health_check_ = deps_.clock.NowMs() + kHealthIntervalMs;
        owner_process_ = std::move(client->process);
        owner_pid_ = client->process_id;
      } else {
        reply.error = win::kConnectionUnavail;
        reply.message = ConnectFailureMessage(connected);
        deps_.engine.Disconnect();
      }
      break;
    }
    case TunCommand::kDisconnect:
      Release();
      break;
    case TunCommand::kStatus:
      break;
  }
  return reply;
}

void TunSessionSupervisor::Release() {
  ++generation_;
  health_failures_ = 0;
  deps_.engine.Disconnect();
  owner_process_.reset();
  owner_pid_ = 0;
  // A pending health check finishes by itself; its result no longer counts.
}

void TunSessionSupervisor::Supervise() {
  if (owner_pid_ != 0 &&
      (OwnerEnded() || TunReplyStateCode(deps_.engine) == TunReplyState::kError)) {
    Release();
  }
  if (health_check_ &&
      health_check_->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    const bool healthy = health_check_->get();
    health_check_.reset();
    // Release and Connect both change generation_, so a check started under generation 4 is
    // ignored once the session is at 5.
    if (health_generation_ == generation_ && owner_pid_ != 0) {
      // Only failures in a row count: two failures, a success and one more failure leave the count
      // at 1.
      if (healthy) {
        health_failures_ = 0;
      } else if (++health_failures_ >= kHealthFailuresToRelease) {
        Release();
      }
    }
  }
  if (owner_pid_ != 0 && !health_check_ && deps_.clock.NowMs() >= next_health_check_) {
    // The interval runs from the start of a check. One that takes 40 s holds back the next, since
    // a single check may be pending, and the next then starts on the first tick after it is
    // collected.
    next_health_check_ = deps_.clock.NowMs() + kHealthIntervalMs;
    health_generation_ = generation_;
    health_check_ = deps_.start_health_check(deps_.engine);
  }
}

void TunSessionSupervisor::FinishHealthCheck() {
  if (health_check_) {
    health_check_->wait();
    health_check_.reset();
  }
}

}  // namespace ferrowyn

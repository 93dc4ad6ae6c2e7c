/*
 * Answers the UI's VPN calls without making the window thread wait for a connect, disconnect or
 * health check. State and prepare requests are answered inside the call; the others become
 * std::async tasks whose valid future marks a slot as taken. A poll, from the timer or at the
 * start of a new request, collects finished tasks and sends their replies. Futures and replies are
 * touched on the window thread alone, so they have no lock; the tasks share just the runtime.
 */
#include "native/runner/vpn_channel_handler.h"

#include <chrono>
#include <utility>

#include "native/engine/prepare_vpn_result.h"

namespace ferrowyn {
namespace {

// Started and its result not yet taken.
bool IsPending(const std::future<RuntimeResult>& task) { return task.valid(); }

// Needs a valid future; a zero wait only asks, without blocking.
bool IsFinished(const std::future<RuntimeResult>& task) {
  return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ReplyBusy(MethodResult& result) {
  result.Error(vpn_channel::kBusyCode, vpn_channel::kBusyMessage, EncodableValue());
}

RuntimeResult RunHealthCheckTask(VpnRuntime& runtime) {
  return SuccessResult(EncodableValue(runtime.CheckHealth()));
}

RuntimeResult RunOperationTask(VpnRuntime& runtime, vpn_channel::Method method,
                               EncodableValue arguments) {
  if (method == vpn_channel::Method::kConnectReality) return runtime.Connect(&arguments);
  return runtime.Disconnect();
}

}  // namespace

VpnChannelHandler::VpnChannelHandler(VpnRuntime& runtime) : runtime_(runtime) {}

VpnChannelHandler::~VpnChannelHandler() {
  // The tasks hold a reference to the runtime, so they must end first. Their results aren't
  // collected, so no reply goes out.
  if (IsPending(operation_task_)) operation_task_.wait();
  if (IsPending(health_task_)) health_task_.wait();
  channel_.reset();
  pending_operation_reply_.reset();
  pending_health_reply_.reset();
}

void VpnChannelHandler::Register(BinaryMessenger* messenger) {
  channel_.reset();
  channel_ = std::make_unique<MethodChannel>(messenger, vpn_channel::kChannelName);
  channel_->SetMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        HandleMethodCall(call, std::move(result));
      });
}

void VpnChannelHandler::HandleMethodCall(const MethodCall& call,
                                         std::unique_ptr<MethodResult> result) {
  using vpn_channel::Method;
  switch (const Method method = vpn_channel::ParseMethod(call.method_name)) {
    case Method::kPrepareVpn:
      ReplyWithRuntimeResult(MakePrepareVpnResult(), std::move(result));
      return;
    case Method::kCheckTunnelHealth:
      StartHealthCheck(std::move(result));
      return;
    case Method::kConnectReality:
    case Method::kDisconnectTunnel:
      StartOperation(method, call, std::move(result));
      return;
    case Method::kGetTunnelState:
      ReplyWithRuntimeResult(runtime_.GetState(), std::move(result));
      return;
    case Method::kUnknown:
      break;
  }
  result->NotImplemented();
}

void VpnChannelHandler::StartHealthCheck(std::unique_ptr<MethodResult> result) {
  // Collects finished tasks first, so a slot whose task is done but not yet polled doesn't cause a
  // busy reply.
  PollPendingResults();
  if (IsPending(health_task_) || IsPending(operation_task_)) {
    ReplyBusy(*result);
    return;
  }
  pending_health_reply_ = std::move(result);
  health_task_ = std::async(std::launch::async, RunHealthCheckTask, std::ref(runtime_));
}

void VpnChannelHandler::StartOperation(vpn_channel::Method method, const MethodCall& call,
                                       std::unique_ptr<MethodResult> result) {
  PollPendingResults();
  if (IsPending(operation_task_)) {
    ReplyBusy(*result);
    return;
  }
  // Stored before the task starts, so a taken slot has its reply in place.
  pending_operation_reply_ = std::move(result);
  // launch::async is required: a deferred task never reports ready, so IsFinished would stay
  // false. The arguments are copied into the task because call may be gone before it runs.
  operation_task_ =
      std::async(std::launch::async, RunOperationTask, std::ref(runtime_), method, call.arguments);
}

void VpnChannelHandler::PollPendingResults() {
  if (IsPending(health_task_) && IsFinished(health_task_)) {
    // get() makes the future invalid, so the slot is already free when the reply goes out.
    ReplyWithRuntimeResult(health_task_.get(), std::move(pending_health_reply_));
  }
  if (IsPending(operation_task_) && IsFinished(operation_task_)) {
    ReplyWithRuntimeResult(operation_task_.get(), std::move(pending_operation_reply_));
  }
}

bool VpnChannelHandler::HasPendingOperation() const { return IsPending(operation_task_); }

void VpnChannelHandler::NotifyTrayConnect() {
  if (channel_ && !HasPendingOperation()) channel_->InvokeMethod(vpn_channel::method::kTrayConnect);
}

void VpnChannelHandler::NotifyTunnelStopped() {
  if (channel_) channel_->InvokeMethod(vpn_channel::method::kTunnelStopped);
}

void VpnChannelHandler::ReplyWithRuntimeResult(RuntimeResult result,
                                               std::unique_ptr<MethodResult> reply) {
  if (!reply) return;
  if (result.ok) {
    reply->Success(result.value);
  } else {
    // Wrapped as a string, so empty details arrive as an empty text, not null.
    reply->Error(result.code, result.message, EncodableValue(std::move(result.details)));
  }
}

}  // namespace ferrowyn

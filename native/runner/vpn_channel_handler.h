#pragma once

#include <future>
#include <memory>
#include <string>

#include "native/channel/binary_messenger.h"
#include "native/channel/encodable_value.h"
#include "native/channel/method_call.h"
#include "native/channel/method_channel.h"
#include "native/channel/method_result.h"
#include "native/channel/vpn_channel_contract.h"
#include "native/engine/runtime_result.h"
#include "native/engine/vpn_runtime.h"

namespace ferrowyn {

// The runner's end of the VPN method channel. Connect, disconnect and the health check run on
// background tasks (one operation slot, one health slot); their replies are sent only from
// PollPendingResults on the window thread, which the 100 ms timer calls. Every member is called
// on the window thread.
class VpnChannelHandler {
 public:
  // The runtime must outlive the handler.
  explicit VpnChannelHandler(VpnRuntime& runtime);
  // Waits for running tasks, then drops the channel and the replies still owed without
  // answering them.
  ~VpnChannelHandler();
  VpnChannelHandler(const VpnChannelHandler&) = delete;
  VpnChannelHandler& operator=(const VpnChannelHandler&) = delete;

  // Creates the channel on the messenger (which must outlive the handler), replacing an earlier
  // one.
  void Register(BinaryMessenger* messenger);

  void HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result);

  // Sends the replies of finished tasks; a task still running is left for a later call.
  void PollPendingResults();

  // A connect or disconnect from the UI was accepted and its reply not yet sent.
  bool HasPendingOperation() const;

  // The tray's connect item: "trayConnect", unless a connect or disconnect is pending.
  void NotifyTrayConnect();
  // The tray's disconnect item, before the runner disconnects: "tunnelStopped".
  void NotifyTunnelStopped();

  // Success with the value, or the error with its code, message and details as a text.
  static void ReplyWithRuntimeResult(RuntimeResult result, std::unique_ptr<MethodResult> reply);

 private:
  void StartHealthCheck(std::unique_ptr<MethodResult> result);
  void StartOperation(vpn_channel::Method method, const MethodCall& call,
                      std::unique_ptr<MethodResult> result);

  VpnRuntime& runtime_;
  std::future<RuntimeResult> operation_task_;
  std::future<RuntimeResult> health_task_;
  std::unique_ptr<MethodResult> pending_health_reply_;
  std::unique_ptr<MethodResult> pending_operation_reply_;
  std::unique_ptr<MethodChannel> channel_;
};

}  // namespace ferrowyn

/*
 * Turns a callback-style method-channel call into one awaitable bool. Success, error and
 * not-implemented replies each complete the same Completer, which the coroutine then waits on.
 */
#include "ui/features/auth/data/tunnel_recovery_check.h"

#include <memory>

#include "native/channel/method_channel.h"
#include "native/channel/method_result_functions.h"
#include "ui/core/async/completer.h"

namespace ferrowyn::ui {

QCoro::Task<bool> tunnelRecoveryRequired(BinaryMessenger& messenger) {
  // Held in the coroutine's frame, so the channel lives until the wait below has ended.
  auto channel = std::make_shared<MethodChannel>(&messenger, "vpn_client/vpn");
  // Each callback captures its own copy, so this relies on copies of the Completer sharing one
  // result.
  Completer<bool> required;
  auto reply = std::make_unique<MethodResultFunctions>(
      [required](const EncodableValue& value) mutable {
        // get_if gives null when the answer holds another type, so a null or text answer counts as
        // false instead of throwing.
        const bool* flag = std::get_if<bool>(&value);
        required.complete(flag != nullptr && *flag);
      },
      // A platform error or a missing handler is not reported: the notice stays hidden.
      [required](const std::string&, const std::string&, const EncodableValue&) mutable {
        required.complete(false);
      },
      [required]() mutable { required.complete(false); });
  channel->InvokeMethod("getTunnelRecoveryRequired", EncodableValue(), std::move(reply));
  co_return co_await required.wait();
}

}  // namespace ferrowyn::ui

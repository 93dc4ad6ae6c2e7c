#pragma once

// The UI application's end of the VPN channel for tests: calls cross the in-process messenger as
// encoded bytes, and their outcomes and the runner's own calls are recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "native/channel/in_process_messenger_pair.h"
#include "native/channel/method_channel.h"
#include "native/channel/method_result_functions.h"
#include "native/channel/tests/method_outcome.h"
#include "native/runner/vpn_channel_handler.h"

namespace ferrowyn::testing_support {

class UiEnd {
 public:
  UiEnd() {
    channel_.SetMethodCallHandler(
        [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
          received_.push_back(call.method_name);
          result->Success();
        });
  }

  BinaryMessenger* platform_end() { return &pair_.platform_end(); }

  std::shared_ptr<Outcome> Call(const std::string& method,
                                const EncodableValue& arguments = EncodableValue()) {
    auto outcome = std::make_shared<Outcome>();
    channel_.InvokeMethod(method, arguments, Record(outcome));
    pair_.RunPending();  // the call reaches the handler, and a reply given at once comes back
    return outcome;
  }

  // One turn of the window thread: the timer's poll, then the posted messages.
  void Tick(VpnChannelHandler& handler) {
    handler.PollPendingResults();
    pair_.RunPending();
  }

  // Ticks until the condition holds (background tasks need real time to finish).
  bool TickUntil(VpnChannelHandler& handler, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Tick(handler);
      std::this_thread::yield();
    }
    return true;
  }

  std::string State() {
    const std::shared_ptr<Outcome> state = Call("getTunnelState");
    return state->kind == Outcome::Kind::kSuccess ? std::get<std::string>(state->value) : "";
  }

  void RunPending() { pair_.RunPending(); }
  const std::vector<std::string>& received() const { return received_; }

 private:
  InProcessMessengerPair pair_;
  MethodChannel channel_{&pair_.app_end(), vpn_channel::kChannelName};
  std::vector<std::string> received_;
};

}  // namespace ferrowyn::testing_support

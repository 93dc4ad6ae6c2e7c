#pragma once

// A test double of the runner's end of the VPN channel: it speaks the real method codec over an
// in-process messenger pair (bytes cross, not C++ calls), answers each method per a script and
// records every call with its argument. Deliveries run on the Qt event loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "native/channel/in_process_messenger_pair.h"
#include "native/channel/method_channel.h"
#include "native/channel/method_result_functions.h"
#include "native/channel/vpn_channel_contract.h"

namespace ferrowyn::ui::testing {

struct RunnerAnswer {
  enum class Kind { success, error, notImplemented, hold };
  Kind kind = Kind::success;
  EncodableValue value;
  std::string code;
  std::string message;
  EncodableValue details;

  static RunnerAnswer ok(EncodableValue value = {}) {
    RunnerAnswer answer;
    answer.value = std::move(value);
    return answer;
  }
  static RunnerAnswer fail(std::string code, std::string message, EncodableValue details = {}) {
    RunnerAnswer answer;
    answer.kind = Kind::error;
    answer.code = std::move(code);
    answer.message = std::move(message);
    answer.details = std::move(details);
    return answer;
  }
  static RunnerAnswer notImplemented() {
    RunnerAnswer answer;
    answer.kind = Kind::notImplemented;
    return answer;
  }
  // The reply is kept until the test releases it.
  static RunnerAnswer hold() {
    RunnerAnswer answer;
    answer.kind = Kind::hold;
    return answer;
  }
};

struct RecordedCall {
  std::string method;
  EncodableValue arguments;
};

inline TaskPoster qtEventLoopPoster() {
  return [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  };
}

class FakeRunner {
 public:
  FakeRunner() : _pair(qtEventLoopPoster()) {
    _channel.SetMethodCallHandler(
        [this](const MethodCall& call, std::unique_ptr<MethodResult> reply) {
          _calls.push_back({call.method_name, call.arguments});
          if (onCall) onCall(call.method_name);
          _answer(call.method_name, std::move(reply));
        });
    // Without a script: the answers of an idle runner.
    setDefault(vpn_channel::method::kPrepareVpn,
               RunnerAnswer::ok(EncodableMap{{vpn_channel::kRequestedPermission, false}}));
    setDefault(vpn_channel::method::kGetTunnelState, RunnerAnswer::ok(vpn_channel::kStateIdle));
    setDefault(vpn_channel::method::kCheckTunnelHealth, RunnerAnswer::ok(true));
    setDefault(vpn_channel::method::kConnectReality, RunnerAnswer::ok());
    setDefault(vpn_channel::method::kDisconnectTunnel, RunnerAnswer::ok());
  }

  BinaryMessenger& appEnd() { return _pair.app_end(); }

  // The answer for every call of the method once its queued answers are used up.
  void setDefault(const std::string& method, RunnerAnswer answer) {
    _defaults[method] = std::move(answer);
  }
  // Answers for the next calls of the method, in order.
  void queue(const std::string& method, RunnerAnswer answer) {
    _queued[method].push_back(std::move(answer));
  }
  // Sets what "getTunnelState" reports from now on.
  void reportState(const char* state) {
    setDefault(vpn_channel::method::kGetTunnelState, RunnerAnswer::ok(state));
  }

  // Answers the oldest held call of the method; false when none is held.
  bool release(const std::string& method, RunnerAnswer answer = RunnerAnswer::ok()) {
    auto& held = _held[method];
    if (held.empty()) return false;
    std::unique_ptr<MethodResult> reply = std::move(held.front());
    held.pop_front();
    _send(answer, *reply);
    return true;
  }
  size_t heldCount(const std::string& method) { return _held[method].size(); }

  // Runs for every call before it is answered (a test can change the script there).
  std::function<void(const std::string& method)> onCall;

  const std::vector<RecordedCall>& calls() const { return _calls; }
  int count(const std::string& method) const {
    int n = 0;
    for (const RecordedCall& call : _calls) n += call.method == method ? 1 : 0;
    return n;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const RecordedCall& call : _calls) names.push_back(call.method);
    return names;
  }
  void clearCalls() { _calls.clear(); }

  // The runner's own call to the UI application; the outcome's kind tells how it was answered.
  enum class Reply { none, success, error, notImplemented };
  std::shared_ptr<Reply> call(const std::string& method) {
    auto reply = std::make_shared<Reply>(Reply::none);
    _channel.InvokeMethod(method, EncodableValue(),
                          std::make_unique<MethodResultFunctions>(
                              [reply](const EncodableValue&) { *reply = Reply::success; },
                              [reply](const std::string&, const std::string&,
                                      const EncodableValue&) { *reply = Reply::error; },
                              [reply]() { *reply = Reply::notImplemented; }));
    return reply;
  }

 private:
  void _answer(const std::string& method, std::unique_ptr<MethodResult> reply) {
    RunnerAnswer answer = RunnerAnswer::notImplemented();
    auto& queued = _queued[method];
    if (!queued.empty()) {
      answer = std::move(queued.front());
      queued.pop_front();
    } else if (const auto it = _defaults.find(method); it != _defaults.end()) {
      answer = it->second;
    }
    if (answer.kind == RunnerAnswer::Kind::hold) {
      _held[method].push_back(std::move(reply));
      return;
    }
    _send(answer, *reply);
  }

  static void _send(const RunnerAnswer& answer, MethodResult& reply) {
    switch (answer.kind) {
      case RunnerAnswer::Kind::success:
        reply.Success(answer.value);
        return;
      case RunnerAnswer::Kind::error:
        reply.Error(answer.code, answer.message, answer.details);
        return;
      case RunnerAnswer::Kind::notImplemented:
      case RunnerAnswer::Kind::hold:
        reply.NotImplemented();
        return;
    }
  }

  InProcessMessengerPair _pair;
  MethodChannel _channel{&_pair.platform_end(), vpn_channel::kChannelName};
  std::map<std::string, RunnerAnswer> _defaults;
  std::map<std::string, std::deque<RunnerAnswer>> _queued;
  std::map<std::string, std::deque<std::unique_ptr<MethodResult>>> _held;
  std::vector<RecordedCall> _calls;
};

}  // namespace ferrowyn::ui::testing

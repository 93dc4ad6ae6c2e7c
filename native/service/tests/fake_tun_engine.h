#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/service/tun_engine.h"

namespace ferrowyn::testing {

// An engine whose answers the test scripts. Thread-safe.
class FakeTunEngine : public TunEngine {
 public:
  RuntimeResult Connect(const EncodableValue& arguments) override {
    if (during_connect) during_connect();  // unlocked: it may wait for the test
    std::lock_guard lock(mutex_);
    connects.push_back(arguments);
    if (!connect_result.ok) {
      state = "error";
      return connect_result;
    }
    state = "connected";
    port = 17997;
    return connect_result;
  }
  RuntimeResult Disconnect() override {
    std::lock_guard lock(mutex_);
    ++disconnects;
    state = "idle";
    return SuccessResult();
  }
  RuntimeResult GetState() override {
    std::lock_guard lock(mutex_);
    if (state_result) return *state_result;
    return SuccessResult(EncodableValue(state));
  }
  bool CheckHealth() override {
    std::lock_guard lock(mutex_);
    ++health_checks;
    if (health.empty()) {
      return state == "connected";  // an engine that is not connected is not healthy
    }
    const bool healthy = health.front();
    health.pop_front();
    return healthy;
  }
  uint32_t LocalPort() override {
    std::lock_guard lock(mutex_);
    return port;
  }

  void SetState(std::string name) {
    std::lock_guard lock(mutex_);
    state = std::move(name);
  }
  // GetState answers this instead of the state's name; std::nullopt undoes.
  void SetStateResult(std::optional<RuntimeResult> result) {
    std::lock_guard lock(mutex_);
    state_result = std::move(result);
  }
  int disconnect_count() {
    std::lock_guard lock(mutex_);
    return disconnects;
  }

  std::mutex mutex_;
  // Runs at the start of every Connect (set before the engine is used).
  std::function<void()> during_connect;
  RuntimeResult connect_result = SuccessResult();
  std::optional<RuntimeResult> state_result;
  std::string state = "idle";
  uint32_t port = 0;
  std::deque<bool> health;
  std::vector<EncodableValue> connects;
  int disconnects = 0;
  int health_checks = 0;
};

}  // namespace ferrowyn::testing

namespace ferrowyn::testing {

// Hands a test-owned engine to code that takes ownership of its engine.
class ForwardingTunEngine : public TunEngine {
 public:
  explicit ForwardingTunEngine(TunEngine& target) : target_(target) {}
  RuntimeResult Connect(const EncodableValue& arguments) override {
    return target_.Connect(arguments);
  }
  RuntimeResult Disconnect() override { return target_.Disconnect(); }
  RuntimeResult GetState() override { return target_.GetState(); }
  bool CheckHealth() override { return target_.CheckHealth(); }
  uint32_t LocalPort() override { return target_.LocalPort(); }

 private:
  TunEngine& target_;
};

}  // namespace ferrowyn::testing

#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "native/service/tun_engine.h"

namespace ferrowyn::testing {

// An engine whose answers the test scripts. Thread-safe.
class FakeTunEngine : public TunEngine {
 public:
  RuntimeResult Connect(const EncodableValue& arguments) override {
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
    return SuccessResult(EncodableValue(state));
  }
  bool CheckHealth() override {
    std::lock_guard lock(mutex_);
    ++health_checks;
    if (health.empty()) {
      return true;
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
  int disconnect_count() {
    std::lock_guard lock(mutex_);
    return disconnects;
  }

  std::mutex mutex_;
  RuntimeResult connect_result = SuccessResult();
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

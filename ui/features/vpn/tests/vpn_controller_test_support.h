/*
 * Replaces the repository and the analytics of the VPN feature, so that a test needs no server. A
 * test sets hold or queues failures before the call. issueConfig logs the call first, then waits
 * at a gate if hold is set, and only then throws the oldest queued failure or returns the demo
 * profile.
 */
#pragma once

// Fakes around VpnController: a repository answering per a script (or holding its answer), and
// analytics that records events instead of posting them.

#include <QString>
#include <deque>
#include <exception>
#include <optional>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/core/diagnostics/analytics.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/vpn/data/vpn_repository.h"

namespace ferrowyn::ui::testing {

inline nlohmann::ordered_json demoIssuedJson() {
  return {{"peer_id", "peer-1"},
          {"config",
           {{"address", "exit.example.net"},
            {"port", 443},
            {"uuid", "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c"},
            {"flow", "xtls-rprx-vision"},
            {"sni", "www.example.com"},
            {"public_key", "PuBkEy"}}}};
}

class FakeVpnRepository final : public VpnRepository {
 public:
  explicit FakeVpnRepository(Clock& clock) : VpnRepository(clock, "http://127.0.0.1:9") {}

  struct Call {
    QString accessToken, countryCode, deviceId;
  };

  QCoro::Task<IssuedConfig> issueConfig(QString accessToken, QString countryCode,
                                        QString deviceId) override {
    calls.push_back({accessToken, countryCode, deviceId});
    // Read once on entry: clearing hold later does not free a waiting call, which still needs its
    // own releaseOne.
    if (hold) {
      Completer<void> gate;
      // releaseOne completes this copy while the call waits on the local one, so copies of a
      // Completer must share their state.
      held.push_back(gate);
      co_await gate.wait();
    }
    // Looked at after the gate, so a failure queued while the call is held still hits it.
    if (!failures.empty()) {
      const std::exception_ptr failure = failures.front();
      failures.pop_front();
      std::rethrow_exception(failure);
    }
    co_return IssuedConfig::fromJson(demoIssuedJson());
  }

  // Lets the oldest held call go on.
  void releaseOne() {
    if (held.empty()) return;
    Completer<void> gate = held.front();
    held.pop_front();
    gate.complete();
  }

  bool hold = false;
  std::deque<Completer<void>> held;
  std::deque<std::exception_ptr> failures;
  std::vector<Call> calls;
};

class RecordingAnalytics final : public Analytics {
 public:
  RecordingAnalytics(SecureStore& store, InstallationIdentity& identity, Clock& clock)
      : Analytics(store, identity, clock, "http://127.0.0.1:9", "0.1.0+1") {}

  QCoro::Task<bool> send(QString name, std::optional<QString> accessToken) override {
    events.push_back(name);
    tokens.push_back(accessToken);
    co_return true;
  }

  std::vector<QString> events;
  // Runs parallel to events: tokens[i] was passed with events[i], nullopt if there was none.
  std::vector<std::optional<QString>> tokens;
};

}  // namespace ferrowyn::ui::testing

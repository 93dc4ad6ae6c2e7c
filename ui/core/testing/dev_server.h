/*
 * Drives a provider dev server process for client tests. The constructor hands the process its
 * fixture options; a test then checks ok() and points the client at baseUrl(). Around the client's
 * run, control calls script replies, mark orders paid or clear the log, and requestsTo() reads the
 * log back to show what was sent. A changing control call that does not answer 204 is recorded as
 * a test failure, yet the test goes on.
 */
#pragma once

// Only for tests that link provider_devserver_testing.
#include <gtest/gtest.h>

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn::ui::testing {

// The defaults let a test name just the fields it cares about. Designated initializers must follow
// declaration order, so reordering these fields breaks callers.
struct RouteScript {
  std::string method;
  std::string path;
  int status = 200;
  std::string body;
  int delay_ms = 0;
  int drip_bytes_per_s = 0;
  int times = 1;
};

// One dev server process per test, with small helpers over its control surface.
class DevServer {
 public:
  // Seeded from the fixture file, or from the built-in fixture when it is empty.
  explicit DevServer(std::string fixtureFile = {}) : _process(withFixture(std::move(fixtureFile))) {}

  bool ok() const { return _process.ok(); }
  std::string error() const { return _process.error(); }
  QString baseUrl() const { return QString::fromStdString(_process.base_url()); }
  void stop() { _process.Stop(); }

  // The demo account's access token from a sign-in made outside the client.
  std::string demoAccessToken() {
    devserver_testing::HttpRequest login;
    login.method = "POST";
    login.target = "/api/v1/auth/login";
    login.headers["Content-Type"] = "application/json";
    login.body =
        R"({"email":"demo@ferrowyn.test","password":"FerrowynDemo1","device_id":"test-device"})";
    const auto reply = _process.Send(login);
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    // With exceptions turned off, a reply that is not JSON parses to a discarded value. That, or a
    // reply without data, gives an empty token, so callers check for empty before using it.
    if (json.is_discarded() || !json.contains("data")) return "";
    return json["data"]["tokens"].value("access_token", "");
  }

  void clearRequestLog() { EXPECT_EQ(_process.Control("DELETE", "/__control/requests"), 204); }

  void script(const RouteScript& s) {
    const nlohmann::json body = {{"method", s.method},     {"path", s.path},
                                 {"status", s.status},     {"body", s.body},
                                 {"delay_ms", s.delay_ms}, {"drip_bytes_per_s", s.drip_bytes_per_s},
                                 {"times", s.times}};
    EXPECT_EQ(_process.Control("POST", "/__control/script", body.dump()), 204) << body.dump();
  }

  // The logged requests with this method whose path (without query) matches.
  std::vector<nlohmann::json> requestsTo(const std::string& method, const std::string& path) {
    std::vector<nlohmann::json> matching;
    const nlohmann::json all =
        nlohmann::json::parse(_process.ControlGet("/__control/requests"), nullptr, false);
    // A log that does not parse is not an array either, and so counts as no requests.
    if (!all.is_array()) return matching;
    for (const auto& r : all) {
      const std::string target = r.value("path", "");
      // For "/api/x?a=1" the '?' is at index 6, so "/api/x" is compared. Without a query, find
      // gives npos and substr keeps the whole path.
      if (r.value("method", "") == method && target.substr(0, target.find('?')) == path)
        matching.push_back(r);
    }
    return matching;
  }

  // The provider confirms the order's payment at once.
  void markOrderPaid(const std::string& orderId) {
    EXPECT_EQ(_process.Control("POST", "/__control/orders/" + orderId + "/pay"), 204) << orderId;
  }

  int countOf(const std::string& method, const std::string& path) {
    return static_cast<int>(requestsTo(method, path).size());
  }

  static std::string header(const nlohmann::json& request, const std::string& name) {
    if (!request.contains("headers")) return "";
    for (const auto& [key, value] : request["headers"].items()) {
      // HTTP header names are case-insensitive, so the logged spelling need not match the
      // caller's.
      if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) ==
          0) {
        return value.get<std::string>();
      }
    }
    return "";
  }

 private:
  // Static because it runs while _process is still being constructed.
  static devserver_testing::DevServerProcess::Options withFixture(std::string fixtureFile) {
    devserver_testing::DevServerProcess::Options options;
    options.fixture_file = std::move(fixtureFile);
    return options;
  }

  devserver_testing::DevServerProcess _process;
};

}  // namespace ferrowyn::ui::testing

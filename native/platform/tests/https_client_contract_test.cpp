#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "native/platform/https_client.h"
#include "native/platform/tests/free_loopback_port.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/tunnel_proxy.h"

namespace ferrowyn {
namespace {

using testing::TunnelProxy;

// An HTTPS server on 127.0.0.1 with a throw-away self-signed certificate for "localhost",
// which also serves as the CA bundle.
class HttpsClientContract : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = (dir_ / "cert.pem");
    const std::string key = (dir_ / "key.pem");
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
        key + "' -out '" + cert_ + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    ASSERT_TRUE(server_->is_valid());
    server_->Get("/generate_204", [this](const httplib::Request& request, httplib::Response& r) {
      std::lock_guard lock(mutex_);
      user_agent_ = request.get_header_value("User-Agent");
      r.status = 204;
    });
    server_->Get("/ok", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string(100000, 'x'), "text/plain");
    });
    server_->Get("/moved", [](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("https://localhost/generate_204");
    });
    server_->Get("/stall", [](const httplib::Request&, httplib::Response& r) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      r.status = 204;
    });
    https_port_ = static_cast<uint16_t>(server_->bind_to_any_port("127.0.0.1"));
    ASSERT_GT(https_port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void TearDown() override {
    if (server_) {
      server_->stop();
    }
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  HttpsProxyRequest Request(const std::string& path, uint16_t proxy_port) const {
    HttpsProxyRequest request;
    request.host = "localhost";
    request.port = https_port_;
    request.path = path;
    request.proxy_port = proxy_port;
    request.user_agent = "FerrowynExitProbe";
    request.ca_bundle_path = cert_;
    return request;
  }

  testing::TempFolder dir_;
  std::string cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  uint16_t https_port_ = 0;
  std::mutex mutex_;
  std::string user_agent_;
};

TEST_F(HttpsClientContract, ReturnsTheStatusThroughTheTunnel) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  auto no_content = SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", proxy.port()));
  ASSERT_TRUE(no_content.ok()) << no_content.error();
  EXPECT_EQ(*no_content, 204u);
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(user_agent_, "FerrowynExitProbe");
  }
  // A body is not read, a redirect is not followed.
  EXPECT_EQ(*SystemHttpsClient().HttpsGetViaProxy(Request("/ok", proxy.port())), 200u);
  EXPECT_EQ(*SystemHttpsClient().HttpsGetViaProxy(Request("/moved", proxy.port())), 302u);
}

TEST_F(HttpsClientContract, ProxyRefusingTheTunnelGivesItsStatus) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kRefuse502);
  EXPECT_EQ(*SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", proxy.port())), 502u);
}

TEST_F(HttpsClientContract, ClosedProxyPortCannotConnect) {
  const uint16_t closed = testing::FreeLoopbackPort();  // free now, nobody listens
  ASSERT_NE(closed, 0u);
  auto result = SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", closed));
  EXPECT_EQ(result.error(), win::kWinHttpCannotConnect);
}

TEST_F(HttpsClientContract, UntrustedCertificateIsASecureFailure) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  HttpsProxyRequest request = Request("/generate_204", proxy.port());
  request.ca_bundle_path.clear();  // the system's roots do not know our certificate
  EXPECT_EQ(SystemHttpsClient().HttpsGetViaProxy(request).error(), win::kWinHttpSecureFailure);
}

TEST_F(HttpsClientContract, SilentProxyTimesOutAfterThePhaseLimit) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kNeverAnswer);
  const auto start = std::chrono::steady_clock::now();
  auto result = SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", proxy.port()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.error(), win::kWinHttpTimeout);
  EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
  EXPECT_LT(elapsed, std::chrono::seconds(8));
}

TEST_F(HttpsClientContract, ServerThatDoesNotAnswerTimesOut) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  HttpsProxyRequest request = Request("/stall", proxy.port());
  request.phase_timeout_ms = 1000;
  EXPECT_EQ(SystemHttpsClient().HttpsGetViaProxy(request).error(), win::kWinHttpTimeout);
}

}  // namespace
}  // namespace ferrowyn

/*
 * Runs the system's HTTPS client against a local TLS server, reached through a local proxy that
 * tunnels, refuses or stays silent as the test chooses. Request() builds a request that should
 * succeed, and each test changes the part it is about: the proxy, the host, the trusted roots, the
 * path or the time limit. Results are HTTP status numbers or WinHTTP error numbers, and the
 * server's record of the last user agent shows whether a request arrived.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "native/platform/durable_file.h"
#include "native/platform/https_client.h"
#include "native/platform/tests/free_loopback_port.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_https_server.h"
#include "native/platform/tests/tunnel_proxy.h"

namespace ferrowyn {
namespace {

using testing::TunnelProxy;

// Servers the client's own certificate checks refuse.
struct UntrustedCase {
  const char* what;
  const char* host;
  // When false, the bundle path is cleared and the client goes by the system's roots.
  bool with_bundle;
};
constexpr UntrustedCase kUntrustedCases[] = {
    {"the system's roots, which do not know the certificate", "localhost", false},
    {"the bundle's root, for a host the certificate does not name", "example.invalid", true},
};

// GoogleTest builds a new fixture for each test, so each has its own server and a user agent
// record no other test has touched.
class HttpsClientContract : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against a server that did not start.
  void SetUp() override { ASSERT_TRUE(server_.valid()); }

  HttpsProxyRequest Request(const std::string& path, uint16_t proxy_port) const {
    HttpsProxyRequest request;
    request.host = "localhost";
    request.port = https_port_;
    request.path = path;
    request.proxy_port = proxy_port;
    request.user_agent = "FerrowynExitProbe";
    request.ca_bundle_path = server_.ca_bundle_path();
    return request;
  }

  HttpsProxyRequest UntrustedRequest(const UntrustedCase& c, uint16_t proxy_port) const {
    HttpsProxyRequest request = Request("/generate_204", proxy_port);
    request.host = c.host;
    if (!c.with_bundle) request.ca_bundle_path.clear();
    return request;
  }

  testing::TestHttpsServer server_;
  // Must stay declared after server_, whose port it reads during initialisation.
  const uint16_t https_port_ = server_.port();
};

TEST_F(HttpsClientContract, ReturnsTheStatusThroughTheTunnel) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  // A body is not read, a redirect is not followed.
  const struct {
    const char* path;
    uint32_t status;
  } cases[] = {{"/generate_204", 204}, {"/ok", 200}, {"/moved", 302}};
  for (const auto& c : cases) {
    const OsResult<uint32_t> result =
        SystemHttpsClient().HttpsGetViaProxy(Request(c.path, proxy.port()));
    ASSERT_TRUE(result.ok()) << c.path << ": " << result.error();
    EXPECT_EQ(*result, c.status) << c.path;
  }
  // Besides the header itself, this shows that the server's record works, which the test for an
  // empty record depends on.
  EXPECT_EQ(server_.LastUserAgent(), "FerrowynExitProbe");
}

// ok() means that some HTTP status came back, not that the server was reached: the proxy's 502
// arrives as a value, just like a status from the server.
TEST_F(HttpsClientContract, ProxyRefusingTheTunnelGivesItsStatus) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kRefuse502);
  const OsResult<uint32_t> refused =
      SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", proxy.port()));
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_EQ(*refused, 502u);
}

TEST_F(HttpsClientContract, ClosedProxyPortCannotConnect) {
  const uint16_t closed = testing::FreeLoopbackPort();  // free now, nobody listens
  ASSERT_NE(closed, 0u);
  auto result = SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", closed));
  EXPECT_EQ(result.error(), win::kWinHttpCannotConnect);
}

TEST_F(HttpsClientContract, UntrustedCertificateIsASecureFailure) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  for (const UntrustedCase& c : kUntrustedCases) {
    EXPECT_EQ(SystemHttpsClient().HttpsGetViaProxy(UntrustedRequest(c, proxy.port())).error(),
              win::kWinHttpSecureFailure)
        << c.what;
  }
}

// Whatever number the checks give, they stop the request before it is sent.
TEST_F(HttpsClientContract, AnUntrustedServerNeverGetsTheRequest) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  for (const UntrustedCase& c : kUntrustedCases) {
    EXPECT_FALSE(SystemHttpsClient().HttpsGetViaProxy(UntrustedRequest(c, proxy.port())).ok())
        << c.what;
  }
  // The proxy did tunnel, so a request sent in spite of the failed check would have left its user
  // agent here.
  EXPECT_EQ(server_.LastUserAgent(), "");
}

// A missing bundle and one without a certificate give the same error as a wrong root, not a file
// error. The host is the one that succeeds with the right bundle, so only the bundle can be the
// cause.
TEST_F(HttpsClientContract, ABundleTrustsOnlyItsOwnRoots) {
  testing::TempFolder dir;
  const std::string no_certificate = dir / "empty.pem";
  ASSERT_TRUE(SystemDurableFile().Write(no_certificate, "no certificate here\n"));
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  const struct {
    const char* what;
    std::string bundle;
  } cases[] = {
      {"another authority's root", server_.other_ca_bundle_path()},
      {"a bundle that does not exist", server_.ca_bundle_path() + ".missing"},
      {"a file without a certificate", no_certificate},
  };
  for (const auto& c : cases) {
    HttpsProxyRequest request = Request("/generate_204", proxy.port());
    request.ca_bundle_path = c.bundle;
    EXPECT_EQ(SystemHttpsClient().HttpsGetViaProxy(request).error(), win::kWinHttpSecureFailure)
        << c.what;
  }
}

TEST_F(HttpsClientContract, SilentProxyTimesOutAfterThePhaseLimit) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kNeverAnswer);
  // The steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  auto result = SystemHttpsClient().HttpsGetViaProxy(Request("/generate_204", proxy.port()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.error(), win::kWinHttpTimeout);
  // The request keeps its default phase limit. The lower bound catches a client that gives up
  // early, the upper one a client that waits through several limits or hangs.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
  EXPECT_LT(elapsed, std::chrono::seconds(8));
}

TEST_F(HttpsClientContract, ServerThatDoesNotAnswerTimesOut) {
  TunnelProxy proxy(https_port_, TunnelProxy::Mode::kTunnel);
  HttpsProxyRequest request = Request("/stall", proxy.port());
  // Here the tunnel is up and the wait is for the server's reply, a later phase than in the test
  // above. The shorter limit keeps the test quick.
  request.phase_timeout_ms = 1000;
  EXPECT_EQ(SystemHttpsClient().HttpsGetViaProxy(request).error(), win::kWinHttpTimeout);
}

}  // namespace
}  // namespace ferrowyn

#include <gtest/gtest.h>

#include "native/platform/https_client.h"
#include "native/platform/tests/test_https_server.h"
#include "native/platform/tests/tunnel_proxy.h"

namespace ferrowyn {
namespace {

using testing::TunnelProxy;

// WinHTTP's own certificate checks stay on beside a bundle of roots, and they stop a request
// before it is sent. (Which number they give is the contract test's business; under Wine it
// is not Windows' one.)
TEST(HttpsClientWin32, WinHttpsOwnChecksStopTheRequestBeforeItIsSent) {
  testing::TestHttpsServer server;
  ASSERT_TRUE(server.valid());
  TunnelProxy proxy(server.port(), TunnelProxy::Mode::kTunnel);
  const struct {
    const char* what;
    const char* host;
    bool with_bundle;
  } cases[] = {
      {"the system's roots, which do not know the certificate", "localhost", false},
      {"the bundle's root, for a host the certificate does not name", "example.invalid", true},
  };
  for (const auto& c : cases) {
    HttpsProxyRequest request;
    request.host = c.host;
    request.port = server.port();
    request.path = "/generate_204";
    request.proxy_port = proxy.port();
    request.user_agent = "FerrowynExitProbe";
    if (c.with_bundle) request.ca_bundle_path = server.ca_bundle_path();
    EXPECT_FALSE(SystemHttpsClient().HttpsGetViaProxy(request).ok()) << c.what;
  }
  EXPECT_EQ(server.LastUserAgent(), "");
}

}  // namespace
}  // namespace ferrowyn

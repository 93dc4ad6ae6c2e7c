/*
 * Drives HttpClient against a local DevServer and checks both what reaches the wire and what ends
 * a request. A test scripts a reply if it needs one, sends a request, runs the returned task on
 * the event loop, and then looks at the result or at the server's request log. The client's
 * deadline is measured on a FakeClock, so it passes when a test advances that clock, not while the
 * test waits for the socket. The proxy test builds its own client on the real clock.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkProxyFactory>
#include <chrono>
#include <cstdlib>

#include "ui/core/network/http_client.h"
#include "ui/core/network/http_errors.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/time/system_clock.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }
  QUrl url(const char* path) const { return QUrl(server.baseUrl() + QString::fromUtf8(path)); }

  DevServer server;
  FakeClock clock;
  // Declared after the clock it is given, so it is built after it and destroyed before it.
  HttpClient client{clock, 15s};
};

TEST_F(HttpClientTest, ARedirectIsAnAnswerAndIsNotFollowed) {
  server.script({.method = "GET", .path = "/api/v1/me", .status = 302, .body = "{}"});
  const HttpResponse response =
      runTask(client.send(HttpRequest{"GET", url("/api/v1/me"), {}, std::nullopt}));
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(server.countOf("GET", "/api/v1/me"), 1);
}

TEST_F(HttpClientTest, SendsJsonInMemberOrderWithTheBearerHeader) {
  nlohmann::ordered_json body;
  // "zeta" goes in before "alpha" on purpose: an object that sorted its keys would send them the
  // other way round and fail the body check below.
  body["zeta"] = "设备";
  body["alpha"] = 1;
  runTask(
      client.send(HttpRequest::json("POST", url("/api/v1/auth/logout"), body).withBearer("tok-1")));
  const auto logged = server.requestsTo("POST", "/api/v1/auth/logout");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["body"], R"({"zeta":"设备","alpha":1})");
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "Bearer tok-1");
  EXPECT_EQ(DevServer::header(logged[0], "Content-Type"), "application/json");
}

TEST_F(HttpClientTest, ABodyDrippingPastTheDeadlineFailsAtTheDeadline) {
  // 2000 bytes at 20 bytes/s would take 100 s; the deadline is 15 s on the fake clock.
  server.script({.method = "GET",
                 .path = "/api/v1/me",
                 .body = std::string(2000, 'x'),
                 .drip_bytes_per_s = 20});
  auto pending = client.send(HttpRequest{"GET", url("/api/v1/me"), {}, std::nullopt});
  // Waits until the server has logged the request, so that the exchange is under way before the
  // fake time moves.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/me") == 1; }));
  // 14999 ms leaves the request one millisecond short of its 15 s deadline; the further 1 ms below
  // reaches it exactly.
  clock.advance(14999ms);
  ASSERT_FALSE(pumpUntil([&] { return pending.isReady(); }, 300ms))
      << "finished before the deadline";
  clock.advance(1ms);
  EXPECT_THROW(runTask(std::move(pending)), HttpTimeoutError);
}

TEST_F(HttpClientTest, NoAnswerAtAllIsATransportFailure) {
  // A port that was free a moment ago: nobody listens there.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the zeroed address is 0, so bind picks a free one and getsockname reads back which
  // it was.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  const QUrl closed(QStringLiteral("http://127.0.0.1:%1/api/v1/me").arg(ntohs(address.sin_port)));
  EXPECT_THROW(runTask(client.send(HttpRequest{"GET", closed, {}, std::nullopt})),
               HttpTransportError);
}

TEST_F(HttpClientTest, IgnoresTheSystemProxy) {
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  SystemClock realClock;
  // With both settings in place, a client that followed them would go to port 9 instead of the
  // server. No reply is scripted here, so the 200 is the server's own default answer.
  HttpClient direct(realClock, 15s);
  EXPECT_EQ(
      runTask(direct.send(HttpRequest{"GET", url("/api/v1/countries"), {}, std::nullopt})).status,
      200);
}

}  // namespace
}  // namespace ferrowyn::ui

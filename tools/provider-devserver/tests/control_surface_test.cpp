/*
 * Exercises the /__control calls with which tests steer the dev server: scripted answers, slow
 * delivery, the request log, settings and reset. Script registers an answer for a method and path;
 * ordinary calls through api_ then receive it until it is used up or cleared, after which the
 * built-in answer returns. Control calls report acceptance with 204 and bad input with 400, so the
 * tests assert on that status before relying on the effect. One test opens its own socket, as it
 * has to watch a reply arrive piece by piece.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tools/provider-devserver/tests/devserver_test_client.h"

namespace ferrowyn::devserver_testing {
namespace {

using nlohmann::json;

// A new server per test also means that a script left unused at the end of one test cannot answer
// a call in another.
class DevServerControlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  // Gives the HTTP status of the control call itself, not that of the scripted answer.
  int Script(const json& script) {
    return server_.Control("POST", "/__control/script", script.dump());
  }

  DevServerProcess server_;
  ApiClient api_{server_};
};

TEST_F(DevServerControlTest, ScriptedStatusAndBodyReplaceTheAnswerForItsTimes) {
  ASSERT_EQ(Script({{"method", "GET"},
                    {"path", "/api/v1/countries"},
                    {"status", 503},
                    {"body", R"({"message":"maintenance"})"},
                    {"times", 2}}),
            204);
  for (int i = 0; i < 2; ++i) {
    auto reply = api_.Get("/api/v1/countries?page=1");  // the query does not take part in matching
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(MessageOf(reply), "maintenance");
    // The script names no content type, so this is the default for scripted answers.
    EXPECT_EQ(reply.headers["content-type"], "application/json");
  }
  EXPECT_EQ(api_.Get("/api/v1/countries").status, 200);
  // Another method on the same path is not affected.
  ASSERT_EQ(Script({{"method", "POST"}, {"path", "/api/v1/countries"}, {"status", 500}}), 204);
  EXPECT_EQ(api_.Get("/api/v1/countries").status, 200);
}

TEST_F(DevServerControlTest, ScriptedNonJsonAndEmptyBodies) {
  // Scripts for the same method and path queue up and are used in the order they were posted. None
  // of these gives "times", so each serves one call: 404 with HTML, then the empty body, then
  // "null"; the fourth call gets the built-in plans.
  ASSERT_EQ(Script({{"method", "GET"},
                    {"path", "/api/v1/plans"},
                    {"status", 404},
                    {"body", "<html>gone</html>"},
                    {"content_type", "text/html"}}),
            204);
  ASSERT_EQ(Script({{"method", "GET"}, {"path", "/api/v1/plans"}, {"status", 200}, {"body", ""}}),
            204);
  ASSERT_EQ(
      Script({{"method", "GET"}, {"path", "/api/v1/plans"}, {"status", 200}, {"body", "null"}}),
      204);

  auto html = api_.Get("/api/v1/plans");
  EXPECT_EQ(html.status, 404);
  EXPECT_EQ(html.body, "<html>gone</html>");
  EXPECT_EQ(html.headers["content-type"], "text/html");
  auto empty = api_.Get("/api/v1/plans");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.headers["content-length"], "0");
  // Compared as raw text, because DataOf gives a null value for an empty body and for "null"
  // alike.
  EXPECT_EQ(api_.Get("/api/v1/plans").body, "null");
  EXPECT_EQ(DataOf(api_.Get("/api/v1/plans")).size(), 3u);
}

TEST_F(DevServerControlTest, UntilClearedAndClear) {
  // A "times" of 0 means no limit: the script stays until it is cleared, which the three calls
  // below show.
  ASSERT_EQ(
      Script({{"method", "POST"}, {"path", "/api/v1/auth/login"}, {"status", 500}, {"times", 0}}),
      204);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(api_.Post("/api/v1/auth/login", json::object()).status, 500);
  ASSERT_EQ(server_.Control("DELETE", "/__control/script"), 204);
  EXPECT_FALSE(api_.LoginToken(kDemoEmail, kDemoPassword).empty());
}

TEST_F(DevServerControlTest, ScriptedDelayHoldsTheAnswer) {
  ASSERT_EQ(Script({{"method", "GET"}, {"path", "/api/v1/me"}, {"status", 401}, {"delay_ms", 400}}),
            204);
  auto start = std::chrono::steady_clock::now();
  auto reply = api_.Get("/api/v1/me");
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 401);
  // A lower bound only; a busy machine may take longer, but the answer must not come before its
  // delay is over.
  EXPECT_GE(elapsed, std::chrono::milliseconds(400));
}

TEST_F(DevServerControlTest, DripSendsHeadersFirstThenTheBodySlowly) {
  const std::string body = R"({"data":[]})";  // 11 bytes at 10 bytes/s: about a second
  ASSERT_EQ(Script({{"method", "GET"},
                    {"path", "/api/v1/countries"},
                    {"body", body},
                    {"drip_bytes_per_s", 10}}),
            204);
  // The client hands back a reply only as a whole, so a plain socket is used to see the head
  // arrive ahead of the body.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server_.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // "Connection: close" has the server end the connection after the body, which is what stops the
  // last receive loop.
  std::string request = "GET /api/v1/countries HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
  // that would end the test program.
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));

  std::string received;
  char buffer[256];
  size_t head_end = std::string::npos;
  // TCP may deliver the head in several pieces, or with some body bytes behind it, so reading goes
  // on until the blank line is found.
  while (head_end == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    ASSERT_GT(n, 0);
    received.append(buffer, static_cast<size_t>(n));
    head_end = received.find("\r\n\r\n");
  }
  // The whole head is there while most of the body is still to come.
  EXPECT_NE(received.find("Content-Length: 11"), std::string::npos) << received;
  // The 4 skips the blank line's "\r\n\r\n"; what follows is the part of the body that came along
  // with the head.
  EXPECT_LT(received.size() - (head_end + 4), body.size());
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
    received.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  EXPECT_EQ(received.substr(head_end + 4), body);
}

TEST_F(DevServerControlTest, RequestLogKeepsRawRequestsInOrder) {
  // Sent through PostRaw to keep the exact bytes: the double space would be lost if the body were
  // parsed and written out again at either end.
  const std::string raw_body = "{\"email\":\"d\xc3\xa9mo@x.y\",  \"password\":\"p\"}";
  api_.PostRaw("/api/v1/auth/login?trace=1&x=%2F", raw_body, "tok-123");
  api_.Get("/releases/windows/latest.json");
  server_.ControlGet("/__control/requests");  // control calls are not logged
  api_.Get("/api/v1/unknown");

  auto log = json::parse(server_.ControlGet("/__control/requests"));
  ASSERT_EQ(log.size(), 3u) << log.dump();
  EXPECT_EQ(log[0]["method"], "POST");
  // The query is logged too, and %2F must not be decoded to a slash.
  EXPECT_EQ(log[0]["path"], "/api/v1/auth/login?trace=1&x=%2F");
  EXPECT_EQ(log[0]["body"], raw_body);
  EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer tok-123");
  EXPECT_EQ(log[0]["headers"]["Content-Type"], "application/json");
  // The client sent no such header, so it must not show up among the logged ones.
  EXPECT_FALSE(log[0]["headers"].contains("REMOTE_ADDR"));
  EXPECT_EQ(log[1]["method"], "GET");
  EXPECT_EQ(log[1]["path"], "/releases/windows/latest.json");
  EXPECT_EQ(log[1]["body"], "");
  // A path the API does not know is logged like the others.
  EXPECT_EQ(log[2]["path"], "/api/v1/unknown");

  ASSERT_EQ(server_.Control("DELETE", "/__control/requests"), 204);
  EXPECT_EQ(json::parse(server_.ControlGet("/__control/requests")).size(), 0u);
}

TEST_F(DevServerControlTest, ResetRestoresTheFixture) {
  // The steps up to the reset each change a different piece of state: a session, an order, the
  // free week, the release build and a script.
  std::string token = api_.LoginToken(kDemoEmail, kDemoPassword);
  ASSERT_EQ(
      api_.Post("/api/v1/orders", {{"plan_id", "plan-week"}, {"request_id", "r"}}, token).status,
      201);
  ASSERT_EQ(api_.Post("/api/v1/redeem/free-week", json::object(), token).status, 200);
  ASSERT_EQ(server_.Control("POST", "/__control/config", R"({"release_build":40})"), 204);
  // Without a limit on its uses, this script can only go away through the reset.
  ASSERT_EQ(Script({{"method", "GET"}, {"path", "/api/v1/plans"}, {"status", 500}, {"times", 0}}),
            204);

  ASSERT_EQ(server_.Control("POST", "/__control/reset"), 204);
  // Has to be the first check, since the ordinary calls after it fill the log again.
  EXPECT_EQ(json::parse(server_.ControlGet("/__control/requests")).size(), 0u);
  EXPECT_EQ(api_.Get("/api/v1/plans").status, 200);
  EXPECT_EQ(BodyOf(api_.Get("/releases/windows/latest.json"))["versionCode"], 1);
  EXPECT_EQ(api_.Get("/api/v1/me", token).status, 401);  // sessions are state too
  // The old token died with the reset, so the account's orders can only be read after a new
  // sign-in.
  token = api_.LoginToken(kDemoEmail, kDemoPassword);
  EXPECT_EQ(DataOf(api_.Get("/api/v1/orders", token)).size(), 0u);
  // The week was already redeemed before the reset; a 200 here shows that this was forgotten as
  // well.
  EXPECT_EQ(api_.Post("/api/v1/redeem/free-week", json::object(), token).status, 200);
}

TEST_F(DevServerControlTest, BadControlCalls) {
  // The bad inputs in turn: no method, a path without its leading slash, an impossible status, a
  // negative delay, cut-off JSON, a number given as a string, and an unknown control path.
  EXPECT_EQ(Script({{"path", "/api/v1/plans"}}), 400);
  EXPECT_EQ(Script({{"method", "GET"}, {"path", "api/v1/plans"}}), 400);
  EXPECT_EQ(Script({{"method", "GET"}, {"path", "/api/v1/plans"}, {"status", 42}}), 400);
  EXPECT_EQ(Script({{"method", "GET"}, {"path", "/api/v1/plans"}, {"delay_ms", -1}}), 400);
  EXPECT_EQ(server_.Control("POST", "/__control/script", "{"), 400);
  EXPECT_EQ(server_.Control("POST", "/__control/config", R"({"access_token_ttl_s":"10"})"), 400);
  EXPECT_EQ(server_.Control("GET", "/__control/nothing"), 404);
  // None of the refused scripts for this path may have been stored.
  EXPECT_EQ(api_.Get("/api/v1/plans").status, 200);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing

/*
 * Runs the release fetch over real HTTP against a local development server and checks which result
 * or error text comes out. Each test either reads the server's own manifest or scripts a reply for
 * the manifest path, then runs the fetch to its end on the event loop. Together they cover the
 * status, the JSON shape, the size cap and the request header.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <string>

#include "ui/core/errors/format_error.h"
#include "ui/core/network/http_errors.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/time/system_clock.h"
#include "ui/features/updates/data/release_fetch.h"

namespace ferrowyn::ui {
namespace {

using testing::DevServer;
using testing::runTask;

constexpr const char* kPath = "/releases/windows/latest.json";

// The line break inside the raw string falls between two JSON members, where whitespace is
// allowed, so the body still parses.
std::string manifest(const std::string& downloadUrl) {
  return R"({"schemaVersion":1,"platform":"windows","applicationId":"win.ferrowyn.client",
    "versionCode":21,"versionName":"1.2.0","sizeBytes":1,"sha256":")" +
         std::string(64, 'b') + R"(","releaseNotes":["a"],"downloadUrl":")" + downloadUrl + "\"}";
}

class ReleaseFetchTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no fetch runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }
  ReleaseSource source() const {
    return ReleaseSource{server.baseUrl(), ReleaseHosts{"127.0.0.1", QUrl(server.baseUrl()).host()}};
  }
  // The fetch's failure text, or "" when it succeeded.
  std::string failureOf() {
    // Only FormatError is turned into text; another exception, such as a network error, escapes
    // and fails the test.
    try {
      runTask(fetchWindowsRelease(clock, source()));
      return "";
    } catch (const FormatError& e) {
      return e.what();
    }
  }

  DevServer server;
  SystemClock clock;
};

TEST_F(ReleaseFetchTest, TheServersOwnManifestIsReadWithoutCaching) {
  const AppRelease release = runTask(fetchWindowsRelease(clock, source()));
  EXPECT_GE(release.versionCode, 1);
  const auto logged = server.requestsTo("GET", kPath);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(DevServer::header(logged[0], "Cache-Control"), "no-cache");
}

TEST_F(ReleaseFetchTest, BodiesAndStatusesGiveTheirOutcome) {
  // The host must be one of those in source(), or the "valid" row would be refused as a foreign
  // host.
  const std::string good = "https://127.0.0.1/releases/windows/ferrowyn-windows-1.2.0.exe";
  const struct {
    const char* name;
    int status;
    std::string body;
    const char* failure;
  } cases[] = {
      {"valid", 200, manifest(good), ""},
      {"not modified", 304, "", "Release manifest unavailable"},
      {"server error", 500, manifest(good), "Release manifest unavailable"},
      {"a list", 200, "[1,2]", "Invalid release JSON"},
      {"a text", 200, "\"x\"", "Invalid release JSON"},
      {"other host", 200, manifest("https://example.com/releases/windows/ferrowyn-windows-1.exe"),
       "Invalid Windows release manifest"},
      {"at the cap", 200, manifest(good) + std::string(32768 - manifest(good).size(), ' '), ""},
      {"one past the cap", 200, manifest(good) + std::string(32769 - manifest(good).size(), ' '),
       "Release manifest unavailable"},
  };
  // The cap rows pad a good manifest with trailing spaces, which JSON ignores, so only the length
  // differs: 32768 bytes are read and 32769 are refused.
  for (const auto& c : cases) {
    server.script({.method = "GET", .path = kPath, .status = c.status, .body = c.body});
    EXPECT_EQ(failureOf(), c.failure) << c.name;
  }
}

TEST_F(ReleaseFetchTest, AHugeBodyStopsAtTheCapLongBeforeItsEnd) {
  // 256 KB at 16 KB/s would take 16 s, past the 8 s limit: only stopping at the cap gives the
  // size failure instead of a time-out.
  server.script({.method = "GET",
                 .path = kPath,
                 .body = std::string(256 << 10, ' '),
                 .drip_bytes_per_s = 16 << 10});
  EXPECT_EQ(failureOf(), "Release manifest unavailable");
}

// A body that does not parse must be told apart from one that parses but is not an object, such as
// "[1,2]". The exact parser text is left open.
TEST_F(ReleaseFetchTest, BrokenJsonFailsAsItself) {
  server.script({.method = "GET", .path = kPath, .body = "{"});
  const std::string failure = failureOf();
  EXPECT_NE(failure, "");
  EXPECT_NE(failure, "Invalid release JSON");
}

}  // namespace
}  // namespace ferrowyn::ui

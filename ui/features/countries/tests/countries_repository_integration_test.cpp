/*
 * Runs the repository against a development server with a fake clock, so a deadline passes by
 * moving the clock and not by waiting. The fixture scripts the server's next answers, and the
 * tests check the list or the exception that comes out. Where nothing is scripted, the server
 * answers with its seeded countries.
 */
#include "ui/features/countries/data/countries_repository.h"

#include <gtest/gtest.h>

#include "ui/core/errors/app_exception.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/network/http_errors.h"
#include "ui/core/testing/app_failure.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"

namespace ferrowyn::ui {
namespace {

using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;

class CountriesRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  // Answers the next `times` lists so; failure() asks twice.
  void answer(int status, std::string body, int times = 2) {
    server.script({.method = "GET", .path = "/api/v1/countries", .status = status, .body = body, .times = times});
  }

  // The failure of listCountries(); the safe form gives an empty list for the same answer.
  AppException failure() {
    EXPECT_TRUE(runTask(repository.listCountriesSafe()).empty());
    return testing::appFailureOf(repository.listCountries());
  }

  // The order of these members matters: the repository is built from the clock and the server's
  // address, so both must exist before it, and as the last member it is destroyed first.
  DevServer server;
  FakeClock clock;
  CountriesRepository repository{clock, server.baseUrl()};
};

TEST_F(CountriesRepositoryTest, ListsTheSeededCountriesInTheServersOrderWithoutSignIn) {
  const auto countries = runTask(repository.listCountries());
  QStringList codes;
  for (const auto& country : countries) codes << country.code();
  EXPECT_EQ(codes, (QStringList{"HK", "SG", "US", "JP", "TW"}));
  EXPECT_EQ(countries[0].name(), QStringLiteral("Hong Kong"));
  EXPECT_FALSE(countries[0].flagEmoji().isEmpty());

  const auto requests = server.requestsTo("GET", "/api/v1/countries");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(DevServer::header(requests[0], "Authorization"), "");
}

TEST_F(CountriesRepositoryTest, KeepsOnlyObjectEntries) {
  // One answer is enough, because a single call follows; the default of two would leave one over
  // for the next request.
  answer(200, R"({"data":[7,{"code":"HK","name":"Hong Kong","premiumOnly":true},"x",null]})", 1);
  const auto countries = runTask(repository.listCountries());
  ASSERT_EQ(countries.size(), 1u);
  // The entry uses the camelCase key, so this also covers the fallback to the twin; the missing
  // flag and count take their defaults, an empty text and 0.
  EXPECT_EQ(countries[0], CountrySummary("HK", "Hong Kong", "", true, 0));

  answer(200, R"({"data":null})", 1);
  // A null list counts as empty, while an object in its place is an error, as the cases of the
  // next test show.
  EXPECT_TRUE(runTask(repository.listCountries()).empty());
}

TEST_F(CountriesRepositoryTest, FailuresAndTheirSafeForm) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    AppExceptionType type;
    QString message;
  };
  // Only the malformed country gets the repository's own text, as it fails while being parsed. The
  // other cases already carry a type and a message, which must come through unchanged.
  const Case cases[] = {
      {"one malformed country", 200, R"({"data":[{"code":"HK","name":"Hong Kong"},{"code":"SG"}]})",
       AppExceptionType::network, "Failed to load countries."},
      {"data is an object", 200, R"({"data":{"code":"HK"}})", AppExceptionType::unexpected,
       "Expected a JSON array response."},
      {"server error", 500, "", AppExceptionType::api, "The server failed while loading countries."},
      {"unavailable with its message", 503, R"({"message":"maintenance"})", AppExceptionType::api,
       "maintenance"},
      {"not JSON", 200, "<html>", AppExceptionType::unexpected,
       "Received a malformed response while loading countries."},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    const AppException e = failure();
    EXPECT_EQ(e.type(), c.type) << c.what << ": " << e.toString().toStdString();
    EXPECT_EQ(e.message(), c.message) << c.what;
  }

  answer(200, R"({"data":[{"code":"HK"}]})", 1);
  const AppException unreadable = testing::appFailureOf(repository.listCountries());
  // The entry has no name, so fromJson throws FormatError, and the reported exception must keep it
  // as its cause.
  ASSERT_TRUE(unreadable.cause());
  EXPECT_THROW(std::rethrow_exception(unreadable.cause()), FormatError);
}

TEST_F(CountriesRepositoryTest, ATimeOutAndAnUnreachableServer) {
  // The delay holds the answer back, so that the deadline is what ends the call.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 200, .body = "[]", .delay_ms = 5000});
  auto pending = repository.listCountries();
  // The clock moves only once the server has seen the request, which proves that the call is under
  // way.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/countries") == 1; }));
  clock.advance(kApiDeadline);
  const AppException timedOut = testing::appFailureOf(std::move(pending));
  EXPECT_EQ(timedOut.type(), AppExceptionType::network);
  EXPECT_EQ(timedOut.message(), QStringLiteral("Timed out loading countries."));
  ASSERT_TRUE(timedOut.cause());
  EXPECT_THROW(std::rethrow_exception(timedOut.cause()), HttpTimeoutError);

  // With the server stopped no answer needs scripting: both calls inside failure() find it
  // unreachable.
  server.stop();
  const AppException e = failure();
  EXPECT_EQ(e.type(), AppExceptionType::network);
  EXPECT_EQ(e.message(), QStringLiteral("Failed to load countries."));
}

}  // namespace
}  // namespace ferrowyn::ui

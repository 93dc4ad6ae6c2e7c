/*
 * Drives AuthRepository against a local development server, a fake secure store and a fake clock,
 * covering restore, sign-in, registration and sign-out. A test usually stores a demo session,
 * scripts the answers that should go wrong, runs the task to its end, then compares the result,
 * the stored entries and the server's request log. Scripted answers are used up in order, and
 * requests without one get the server's normal behaviour. Restore, sign-in and code requests
 * report failures in their result, while sign-out throws.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ui/core/network/http_errors.h"
#include "ui/core/testing/app_failure.h"
#include "ui/features/auth/tests/auth_test_fixture.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using namespace ferrowyn::ui::testing;
using Json = nlohmann::ordered_json;

class AuthRepositoryTest : public AuthTestBase {
 protected:
  void SetUp() override {
    AuthTestBase::SetUp();
    // The base set-up has to run first, because the repository is made from what the fixture
    // prepares.
    repository = makeRepository();
  }
  std::unique_ptr<AuthRepository> repository;
};

// ---- restore ----

TEST_F(AuthRepositoryTest, ValidSessionRestoresWithoutARefresh) {
  const AuthSession stored = storeDemoSession(*repository);
  const auto result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isSuccess());
  ASSERT_TRUE(result.value().has_value());
  EXPECT_EQ(result.value()->user.email, kDemoEmail);
  // The pair comes back unchanged, which together with the refresh count below shows that a
  // working token is not renewed.
  EXPECT_EQ(result.value()->tokens, stored.tokens);
  const auto me = server.requestsTo("GET", kMe);
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(DevServer::header(me[0], "Authorization"),
            "Bearer " + stored.tokens.accessToken.toStdString());
  EXPECT_EQ(server.countOf("POST", kRefresh), 0);
}

TEST_F(AuthRepositoryTest, Me401RefreshesOnceAndRetriesWithTheNewBearer) {
  const AuthSession stored = storeDemoSession(*repository);
  // Scripted for one request only, so the retry after the refresh gets the server's normal answer.
  server.script({.method = "GET", .path = kMe, .status = 401, .body = R"({"message":"expired"})"});
  const auto result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isSuccess() && result.value().has_value());
  const SessionTokens renewed = result.value()->tokens;
  EXPECT_NE(renewed.accessToken, stored.tokens.accessToken);
  // The renewed pair must be written to the store as well as returned, or the next restore would
  // start from the old one.
  EXPECT_EQ(storedTokens(), renewed);

  const auto refresh = server.requestsTo("POST", kRefresh);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0]["body"],
            R"({"refresh_token":")" + stored.tokens.refreshToken.toStdString() + "\"}");
  const auto me = server.requestsTo("GET", kMe);
  // One refused request and one retry.
  ASSERT_EQ(me.size(), 2u);
  EXPECT_EQ(DevServer::header(me[1], "Authorization"),
            "Bearer " + renewed.accessToken.toStdString());
}

TEST_F(AuthRepositoryTest, RefusedRefreshOrA401AfterItForgetsTheSession) {
  struct Case {
    const char* name;
    std::vector<RouteScript> scripts;
  };
  // Three ways to lose a session: the refresh token is refused, the renewed access token is
  // refused as well, or the user request is answered with 403. In the second, times = 2 covers
  // both the first request and the retry, while the refresh between them succeeds.
  const Case cases[] = {
      {"refresh refused",
       {{.method = "GET", .path = kMe, .status = 401, .body = "{}"},
        {.method = "POST", .path = kRefresh, .status = 403, .body = "{}"}}},
      {"401 again after refresh",
       {{.method = "GET", .path = kMe, .status = 401, .body = "{}", .times = 2}}},
      {"403 from /me", {{.method = "GET", .path = kMe, .status = 403, .body = "{}"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored again for each case, since the case before has deleted it.
    storeDemoSession(*repository);
    for (const auto& s : c.scripts) server.script(s);
    const auto result = runTask(repository->restoreSession());
    ASSERT_TRUE(result.isSuccess());
    // A lost session is a success with no value, not an error: the user is simply signed out.
    EXPECT_FALSE(result.value().has_value());
    EXPECT_FALSE(hasStoredSession());
  }
}

TEST_F(AuthRepositoryTest, ServerErrorFallsBackToTheCachedUserWithThePairInUse) {
  // Kept for comparison: with a 500 the restored user can only come from the cached entry.
  const AuthSession stored = storeDemoSession(*repository);
  server.script({.method = "GET", .path = kMe, .status = 500, .body = "{}"});
  auto result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isSuccess() && result.value().has_value());
  EXPECT_EQ(result.value()->user, stored.user);
  EXPECT_EQ(result.value()->tokens, stored.tokens);

  // After a successful refresh the fallback session carries the refreshed pair.
  server.script({.method = "GET", .path = kMe, .status = 401, .body = "{}"});
  // Second answer for the same route: the 401 starts a refresh, and this 503 meets the retry. The
  // session then falls back to the cached user but must carry the new tokens.
  server.script({.method = "GET", .path = kMe, .status = 503, .body = ""});
  result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isSuccess() && result.value().has_value());
  EXPECT_NE(result.value()->tokens.accessToken, stored.tokens.accessToken);
  EXPECT_EQ(result.value()->tokens, storedTokens());

  // Without the cached user there is nothing to fall back to, so the same kind of server error now
  // becomes a failure.
  store.values().remove(AuthRepository::kUserKey);
  server.script({.method = "GET", .path = kMe, .status = 500, .body = R"({"message":"db down"})"});
  result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::api);
  EXPECT_EQ(result.error().statusCode(), 500);
  // The server's own text, "db down", is not shown for a 500; a fixed message takes its place.
  EXPECT_EQ(result.error().message(),
            QStringLiteral("The server failed while restoring your session."));
}

TEST_F(AuthRepositoryTest, ATimeoutIsANetworkFailureEvenWithACachedUser) {
  storeDemoSession(*repository);
  // The delay is in real time while the timeout follows the fake clock, so the test need not wait
  // 15 seconds.
  server.script({.method = "GET", .path = kMe, .body = "{}", .delay_ms = 3000});
  auto pending = repository->restoreSession();
  // The request must have reached the server before the clock moves, so that the timeout hits a
  // call in flight.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kMe) == 1; }));
  clock.advance(15s);
  // The 2 second limit is shorter than the 3 second delay, so the task can only become ready
  // through the timeout and not through a late answer.
  ASSERT_TRUE(pumpUntil([&] { return pending.isReady(); }, 2s)) << "still waiting for the server";
  const auto result = runTask(std::move(pending));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::network);
  EXPECT_EQ(result.error().message(), QStringLiteral("Failed to reach the account service."));
  ASSERT_TRUE(result.error().cause());
  // The original exception stays attached as the cause, which keeps a timeout distinguishable
  // although its type and message are the general network ones.
  EXPECT_THROW(std::rethrow_exception(result.error().cause()), HttpTimeoutError);
  // A timeout says nothing about the tokens, so they are kept for the next try.
  EXPECT_TRUE(hasStoredSession());
}

TEST_F(AuthRepositoryTest, MalformedUserAnswersMapToTheirErrors) {
  struct Case {
    int status;
    std::string body;
    std::optional<AppExceptionType> type;  // none: success
    QString message;                       // or the restored user's id
  };
  // Broken JSON and JSON that is no object are unexpected errors, while an object whose id or
  // email has the wrong type is reported as a network error. A 302 counts as an api error. In the
  // last row the numeric id 7 is passed over for the string user_id "u-twin", and the numeric
  // expires_at is read as no date.
  const Case cases[] = {
      {200, "not json", AppExceptionType::unexpected,
       QStringLiteral("Received a malformed response while restoring your session.")},
      {200, "null", AppExceptionType::unexpected,
       QStringLiteral("Expected a JSON object response.")},
      {200, "[]", AppExceptionType::unexpected, QStringLiteral("Expected a JSON object response.")},
      {200, R"({"id":5,"email":"a@b.c"})", AppExceptionType::network,
       QStringLiteral("Failed to reach the account service.")},
      {200, R"({"data":{"id":"u-1","email":null}})", AppExceptionType::network,
       QStringLiteral("Failed to reach the account service.")},
      {302, "{}", AppExceptionType::api,
       QStringLiteral("The server failed while restoring your session.")},
      {200, R"({"data":{"id":7,"user_id":"u-twin","email":"t@x.y","expires_at":21.0}})",
       std::nullopt, QStringLiteral("u-twin")},
  };
  // One stored pair serves the whole table, because the failing answers leave the tokens in place.
  storeDemoSession(*repository);
  // With a cached user, a failing answer could be hidden by the fallback.
  store.values().remove(AuthRepository::kUserKey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.script({.method = "GET", .path = kMe, .status = c.status, .body = c.body});
    const auto result = runTask(repository->restoreSession());
    if (!c.type) {
      ASSERT_TRUE(result.isSuccess() && result.value().has_value());
      EXPECT_EQ(result.value()->user.id, c.message);
      EXPECT_EQ(result.value()->user.expiresAt, std::nullopt);
      continue;
    }
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().type(), *c.type);
    EXPECT_EQ(result.error().message(), c.message);
  }
}

TEST_F(AuthRepositoryTest, ARefreshWithoutTokensIsMalformedAndFallsBackLikeAnyApiError) {
  // The first body has no tokens at all; the second has them as a list where an object is needed.
  const char* bodies[] = {R"({"data":{}})", R"({"tokens":["t"]})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    // Stored afresh in each round, since the round before removed the cached user.
    const AuthSession stored = storeDemoSession(*repository);
    const RouteScript expired{.method = "GET", .path = kMe, .status = 401, .body = "{}"};
    server.script(expired);
    server.script({.method = "POST", .path = kRefresh, .status = 200, .body = body});
    auto result = runTask(repository->restoreSession());
    ASSERT_TRUE(result.isSuccess() && result.value().has_value());
    EXPECT_EQ(result.value()->user, stored.user);
    // The unusable refresh answer must not overwrite the old pair, so the fallback still carries
    // it.
    EXPECT_EQ(result.value()->tokens, stored.tokens);

    // The second half repeats the same exchange without a cached user, which brings the underlying
    // error to light.
    store.values().remove(AuthRepository::kUserKey);
    server.script(expired);
    server.script({.method = "POST", .path = kRefresh, .status = 200, .body = body});
    result = runTask(repository->restoreSession());
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().type(), AppExceptionType::unexpected);
    EXPECT_EQ(result.error().message(), QStringLiteral("Malformed refresh response."));
  }
}

TEST_F(AuthRepositoryTest, StoredEntriesDecideWhetherToAsk) {
  // Nothing is stored yet, which is a plain signed-out start and not a failure.
  auto result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isSuccess());
  EXPECT_FALSE(result.value().has_value());

  // Valid JSON of the wrong shape, unlike the unparsable entries in the next test, which are
  // reported and then cleared.
  store.values().insert(AuthRepository::kTokensKey, QStringLiteral("[1,2]"));
  store.values().insert(AuthRepository::kUserKey, QStringLiteral("[]"));
  result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isSuccess());
  EXPECT_FALSE(result.value().has_value());
  EXPECT_TRUE(store.contains(AuthRepository::kTokensKey))
      << "a list is no session, but is not deleted";
  EXPECT_EQ(server.countOf("GET", kMe), 0);

  // A store that cannot be read is an error, unlike an entry that is missing or is no session.
  store.failReads(AuthRepository::kTokensKey);
  result = runTask(repository->restoreSession());
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::storage);
  EXPECT_EQ(result.error().message(), QStringLiteral("Failed to read the stored session."));
}

TEST_F(AuthRepositoryTest, UnparsableEntriesAreReportedOnceAndClearedByTheRetry) {
  // The first text is not JSON; the second is, but lacks the refresh token. Both go through the
  // same repository, so the second being reported again shows that a clearing retry also resets
  // what the repository remembers.
  for (const QString& broken :
       {QStringLiteral("{not json"),
        QStringLiteral(R"({"access_token":"a","access_expires_at":"2025-01-01T00:00:00Z"})")}) {
    SCOPED_TRACE(broken.toStdString());
    store.values().insert(AuthRepository::kTokensKey, broken);
    store.values().insert(AuthRepository::kUserKey, QStringLiteral(R"({"id":"u","email":"e"})"));
    auto result = runTask(repository->restoreSession());
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().type(), AppExceptionType::storage);
    EXPECT_EQ(result.error().message(), QStringLiteral("Failed to read the stored session."));
    // The first attempt only reports, and leaves both entries where they are.
    EXPECT_TRUE(hasStoredSession());

    // The second attempt on the same entries deletes them and ends signed out, so a damaged entry
    // cannot block the user for good.
    result = runTask(repository->restoreSession());
    ASSERT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.value().has_value());
    EXPECT_FALSE(hasStoredSession());
  }
  EXPECT_EQ(server.countOf("GET", kMe), 0);
}

TEST_F(AuthRepositoryTest, TwoRestoresAtOnceRunInTurnAndTheSecondSeesTheRefreshedPair) {
  storeDemoSession(*repository);
  // A single 401, which the first restore uses up.
  server.script({.method = "GET", .path = kMe, .status = 401, .body = "{}"});
  // Both tasks exist before either is run to its end, so the repository has to put them in order
  // itself.
  auto first = repository->restoreSession();
  auto second = repository->restoreSession();
  const auto a = runTask(std::move(first));
  const auto b = runTask(std::move(second));
  ASSERT_TRUE(a.isSuccess() && a.value().has_value());
  ASSERT_TRUE(b.isSuccess() && b.value().has_value());
  EXPECT_EQ(b.value()->tokens, a.value()->tokens);
  EXPECT_EQ(server.countOf("POST", kRefresh), 1);
  const auto me = server.requestsTo("GET", kMe);
  // Two requests from the first restore, the refused one and its retry, plus one from the second.
  // The last must already carry the renewed token, which is why a single refresh is enough.
  ASSERT_EQ(me.size(), 3u);
  EXPECT_EQ(DevServer::header(me[2], "Authorization"),
            "Bearer " + a.value()->tokens.accessToken.toStdString());
}

// ---- sign-in and registration ----

TEST_F(AuthRepositoryTest, SignInSendsItsBodyInOrderAndStoresTheSession) {
  const auto result = runTask(repository->login(kDemoEmail, kDemoPassword));
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(result.value().user.email, kDemoEmail);
  const auto logged = server.requestsTo("POST", kLogin);
  ASSERT_EQ(logged.size(), 1u);
  // Read back from the store after the login, since the test does not choose the id itself.
  const std::string deviceId = store.value(InstallationIdentity::kStoreKey).toStdString();
  // Compared as text and not as parsed JSON, so the order of the fields counts too.
  EXPECT_EQ(logged[0]["body"],
            R"({"email":"demo@ferrowyn.test","password":"FerrowynDemo1","device_id":")" + deviceId +
                R"(","device_name":"windows 设备"})");
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "");
  EXPECT_EQ(storedTokens(), result.value().tokens);
  // The cached user must survive being written and parsed again, because restore falls back to it.
  EXPECT_EQ(CurrentUser::fromJson(Json::parse(store.value(AuthRepository::kUserKey).toStdString())),
            result.value().user);
}

TEST_F(AuthRepositoryTest, SignInFailuresMapToTheirErrors) {
  struct Case {
    std::optional<RouteScript> script;
    QString password;
    AppExceptionType type;
    QString message;
  };
  // The first row has no script, so the server itself refuses the password and its message reaches
  // the user. A payload without tokens is malformed, a numeric user id ends as a network error,
  // and a 500 hides the server's "x" behind a fixed text.
  const Case cases[] = {
      {std::nullopt, QStringLiteral("wrong-password"), AppExceptionType::unauthorized,
       QStringLiteral("invalid email or password")},
      {RouteScript{
           .method = "POST", .path = kLogin, .body = R"({"data":{"user":{"id":"u","email":"e"}}})"},
       kDemoPassword, AppExceptionType::unexpected,
       QStringLiteral("Malformed authentication payload.")},
      {RouteScript{.method = "POST",
                   .path = kLogin,
                   .body = R"({"user":{"id":5,"email":"e"},"tokens":{}})"},
       kDemoPassword, AppExceptionType::network,
       QStringLiteral("Failed to reach the account service.")},
      {RouteScript{.method = "POST", .path = kLogin, .status = 500, .body = R"({"message":"x"})"},
       kDemoPassword, AppExceptionType::api, QStringLiteral("The server failed while signing in.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    if (c.script) server.script(*c.script);
    const auto result = runTask(repository->login(kDemoEmail, c.password));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().type(), c.type);
    EXPECT_EQ(result.error().message(), c.message);
    // A failed sign-in must not leave half a session behind, whatever stage it failed at.
    EXPECT_FALSE(hasStoredSession());
  }
}

TEST_F(AuthRepositoryTest, SignInTimesOutWithItsOwnMessage) {
  server.script({.method = "POST", .path = kLogin, .body = "{}", .delay_ms = 3000});
  auto pending = repository->login(kDemoEmail, kDemoPassword);
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", kLogin) == 1; }));
  // Moves only the fake clock, as in the restore timeout, but here the message names the sign-in.
  clock.advance(15s);
  ASSERT_TRUE(pumpUntil([&] { return pending.isReady(); }, 2s));
  const auto result = runTask(std::move(pending));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::network);
  EXPECT_EQ(result.error().message(), QStringLiteral("Timed out while signing in."));
}

TEST_F(AuthRepositoryTest, StoreFailuresAroundSignIn) {
  // The device id is part of the login body, so when it cannot be read the call stops before any
  // request, as the count below shows.
  store.failReads(InstallationIdentity::kStoreKey);
  auto result = runTask(repository->login(kDemoEmail, kDemoPassword));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::storage);
  EXPECT_EQ(result.error().message(), QStringLiteral("无法读取设备标识，请稍后重试。"));
  EXPECT_EQ(server.countOf("POST", kLogin), 0);

  // The pair was stored but the user could not be: the pair is removed again.
  store.heal();
  store.failWrites(AuthRepository::kUserKey);
  result = runTask(repository->login(kDemoEmail, kDemoPassword));
  ASSERT_TRUE(result.isFailure());
  // A failed write after the server has answered is reported as a network error, unlike the failed
  // identity read above.
  EXPECT_EQ(result.error().type(), AppExceptionType::network);
  // One write proves that the pair did reach the store, so its absence on the next line comes from
  // the removal and not from a write that never happened.
  EXPECT_EQ(store.writeCount(AuthRepository::kTokensKey), 1);
  EXPECT_FALSE(store.contains(AuthRepository::kTokensKey));
}

TEST_F(AuthRepositoryTest, RegistrationSendsCodeAndNormalisedReferral) {
  const QString email = QStringLiteral("new.user@ferrowyn.test");
  ASSERT_TRUE(runTask(repository->requestRegistrationCode(email)).isSuccess());
  // The password keeps its outer spaces, while the referral code is trimmed and put in upper case.
  runTask(repository->registerAccount(email, QStringLiteral(" pass word "),
                                      QStringLiteral("  abcdef0123456789 "),
                                      QStringLiteral("246810")));
  // A referral of blanks only counts as none: the second body below has no referral_code field,
  // not an empty one.
  runTask(repository->registerAccount(QStringLiteral("other@ferrowyn.test"),
                                      QStringLiteral("password1"), QStringLiteral("   "),
                                      QStringLiteral("246810")));
  const auto logged = server.requestsTo("POST", "/api/v1/auth/register");
  ASSERT_EQ(logged.size(), 2u);
  // One id is compared with both bodies, so the two registrations must send the same device.
  const std::string deviceId = store.value(InstallationIdentity::kStoreKey).toStdString();
  EXPECT_EQ(
      logged[0]["body"],
      R"({"email":"new.user@ferrowyn.test","password":" pass word ","verification_code":"246810",)"
      R"("referral_code":"ABCDEF0123456789","device_id":")" +
          deviceId + R"(","device_name":"windows 设备"})");
  EXPECT_EQ(logged[1]["body"],
            R"({"email":"other@ferrowyn.test","password":"password1","verification_code":"246810",)"
            R"("device_id":")" +
                deviceId + R"(","device_name":"windows 设备"})");
}

TEST_F(AuthRepositoryTest, RegistrationCodeFailures) {
  const std::string path = "/api/v1/auth/registration-code";
  server.script({.method = "POST", .path = path, .body = "{}", .delay_ms = 3000});
  auto pending = repository->requestRegistrationCode(QStringLiteral("a@b.c"));
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", path) == 1; }));
  clock.advance(15s);
  // The real answer is still held back when the clock jumps, so the timeout text is what comes
  // out.
  auto result = runTask(std::move(pending));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().message(),
            QStringLiteral("Timed out while requesting your registration code."));

  // Refused by the server itself, whose message is passed on, so the repository does not check the
  // address first.
  result = runTask(repository->requestRegistrationCode(QStringLiteral("not an email")));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::api);
  EXPECT_EQ(result.error().message(), QStringLiteral("invalid email"));

  // Left to the end, because nothing can be answered after this. The message names the
  // registration service, where restore and sign-in name the account service.
  server.stop();
  result = runTask(repository->requestRegistrationCode(QStringLiteral("a@b.c")));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().type(), AppExceptionType::network);
  EXPECT_EQ(result.error().message(), QStringLiteral("Failed to reach the registration service."));
}

// ---- sign-out ----

TEST_F(AuthRepositoryTest, SignOutAcceptedForgetsTheSession) {
  const AuthSession stored = storeDemoSession(*repository);
  // Sign-out has no result to inspect; a failure would throw here and fail the test.
  runTask(repository->signOut());
  EXPECT_FALSE(hasStoredSession());
  const auto logout = server.requestsTo("POST", kLogout);
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(DevServer::header(logout[0], "Authorization"),
            "Bearer " + stored.tokens.accessToken.toStdString());

  // Without a stored pair nothing is sent.
  server.clearRequestLog();
  // Also completes without throwing, so signing out twice does no harm.
  runTask(repository->signOut());
  EXPECT_EQ(server.countOf("POST", kLogout), 0);
}

TEST_F(AuthRepositoryTest, SignOutThatTheServerDidNotAcceptKeepsTheSession) {
  storeDemoSession(*repository);
  server.script({.method = "POST", .path = kLogout, .status = 500, .body = R"({"message":"x"})"});
  // The failure arrives as an exception, which the helper catches and hands back for inspection.
  const AppException e = testing::appFailureOf(repository->signOut());
  EXPECT_EQ(e.type(), AppExceptionType::api);
  EXPECT_EQ(e.message(), QStringLiteral("The server failed while signing out."));
  // The server may still hold the session, so the tokens must remain for another attempt at
  // signing out.
  EXPECT_TRUE(store.contains(AuthRepository::kTokensKey));
  EXPECT_TRUE(store.contains(AuthRepository::kUserKey));

  server.stop();
  // With no connection the transport error comes through as it is, not wrapped in an AppException
  // as the 500 above was.
  EXPECT_THROW(runTask(repository->signOut()), HttpTransportError);
  EXPECT_TRUE(store.contains(AuthRepository::kTokensKey));
}

TEST_F(AuthRepositoryTest, SignOutWithAnExpiredTokenRefreshesAndLogsOutAgain) {
  const AuthSession stored = storeDemoSession(*repository);
  // Only the first logout is refused; the one after the refresh is accepted normally.
  server.script({.method = "POST", .path = kLogout, .status = 401, .body = "{}"});
  runTask(repository->signOut());
  EXPECT_FALSE(hasStoredSession());
  const auto logout = server.requestsTo("POST", kLogout);
  ASSERT_EQ(logout.size(), 2u);
  EXPECT_EQ(server.countOf("POST", kRefresh), 1);
  const std::string second = DevServer::header(logout[1], "Authorization");
  EXPECT_NE(second, "Bearer " + stored.tokens.accessToken.toStdString());
  // The prefix must stand at the very start. Without this check a missing header would also pass
  // as different from the old token.
  EXPECT_EQ(second.rfind("Bearer ", 0), 0u);
}

TEST_F(AuthRepositoryTest, SignOutForgetsOnlyWhenTheLogoutIsAcceptedOrTheRefreshTokenRefused) {
  struct Case {
    const char* name;
    std::vector<RouteScript> scripts;
    // Empty when the sign-out succeeds and forgets the session.
    QString failure;
    // The default serves the rows with an unusable refresh answer, which name no type of their
    // own.
    AppExceptionType type = AppExceptionType::unexpected;
  };
  // Shared first step of the rows that are about the refresh: the 401 is what makes the repository
  // ask for new tokens.
  const RouteScript expired{.method = "POST", .path = kLogout, .status = 401, .body = "{}"};
  // Only a refused refresh token, by 401 or 403, ends the session without an accepted logout. A
  // logout refused again after a good refresh keeps it, although restore forgets the session in
  // the matching case. The text is the server's message if there is one, as in "denied", and "HTTP
  // 401" for an empty body.
  const Case cases[] = {
      {"refresh refused with 401",
       {expired, {.method = "POST", .path = kRefresh, .status = 401, .body = "{}"}},
       ""},
      {"refresh refused with 403",
       {expired, {.method = "POST", .path = kRefresh, .status = 403, .body = "{}"}},
       ""},
      {"logout refused with 403",
       {{.method = "POST", .path = kLogout, .status = 403, .body = R"({"message":"denied"})"}},
       "denied",
       AppExceptionType::unauthorized},
      {"logout refused again after the refresh",
       {{.method = "POST", .path = kLogout, .status = 401, .body = "{}", .times = 2}},
       "HTTP 401",
       AppExceptionType::unauthorized},
      {"refresh fails on the server",
       {expired, {.method = "POST", .path = kRefresh, .status = 500, .body = "{}"}},
       "The server failed while signing out.",
       AppExceptionType::api},
      {"refresh without tokens",
       {expired, {.method = "POST", .path = kRefresh, .status = 200, .body = R"({"data":{}})"}},
       "Malformed refresh response."},
      {"refresh with tokens that are no object",
       {expired, {.method = "POST", .path = kRefresh, .status = 200, .body = R"({"tokens":"t"})"}},
       "Malformed refresh response."},
      {"refresh that is no JSON",
       {expired, {.method = "POST", .path = kRefresh, .status = 200, .body = "tokens"}},
       "Received a malformed response while signing out."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Renewed for each row, since the rows that succeed delete the session.
    storeDemoSession(*repository);
    for (const auto& s : c.scripts) server.script(s);
    if (c.failure.isEmpty()) {
      runTask(repository->signOut());
      EXPECT_FALSE(hasStoredSession());
    } else {
      const AppException e = testing::appFailureOf(repository->signOut());
      EXPECT_EQ(e.type(), c.type);
      EXPECT_EQ(e.message(), c.failure);
      // Both entries have to stay: the tokens for the next attempt, and the user for the fallback
      // on restore.
      EXPECT_TRUE(store.contains(AuthRepository::kTokensKey));
      EXPECT_TRUE(store.contains(AuthRepository::kUserKey));
    }
  }
}

}  // namespace
}  // namespace ferrowyn::ui

/*
 * Gives the auth tests a common base in which each test gets its own server, store, identity and
 * clock, and the repositories it makes work on those same objects. SetUp ends the test early when
 * the server did not start. A session stored by one repository can therefore be picked up by
 * another one made later in the same test.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ui/core/device/installation_identity.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/auth/data/auth_repository.h"

namespace ferrowyn::ui::testing {

inline const QString kDemoEmail = QStringLiteral("demo@ferrowyn.test");
inline const QString kDemoPassword = QStringLiteral("FerrowynDemo1");
inline const std::string kMe = "/api/v1/me";
inline const std::string kRefresh = "/api/v1/auth/refresh";
inline const std::string kLogin = "/api/v1/auth/login";
inline const std::string kLogout = "/api/v1/auth/logout";

// A dev server, an in-memory store and a fake clock for the auth tests.
class AuthTestBase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  std::unique_ptr<AuthRepository> makeRepository() {
    return std::make_unique<AuthRepository>(store, identity, clock, server.baseUrl());
  }

  // Stores a real session of the demo account, then forgets the requests it took.
  AuthSession storeDemoSession(AuthRepository& repository) {
    const auto result = runTask(repository.login(kDemoEmail, kDemoPassword));
    EXPECT_TRUE(result.isSuccess())
        << (result.isFailure() ? result.error().toString().toStdString() : "");
    server.clearRequestLog();
    return result.isSuccess() ? result.value() : AuthSession{};
  }

  // Either key alone is enough, so a session that was only half removed still counts as stored.
  bool hasStoredSession() const {
    return store.contains(AuthRepository::kTokensKey) || store.contains(AuthRepository::kUserKey);
  }

  SessionTokens storedTokens() const {
    return SessionTokens::fromJson(
        nlohmann::ordered_json::parse(store.value(AuthRepository::kTokensKey).toStdString()));
  }

  // Members are built in the order of their declaration, and identity is built from store, so
  // store has to stay above it.
  DevServer server;
  FakeSecureStore store;
  InstallationIdentity identity{store};
  FakeClock clock;
};

}  // namespace ferrowyn::ui::testing

/*
 * Destroys repositories and a controller while their tasks are unfinished, and checks that each
 * task ends in OperationCancelled. The tasks are held by the test, so they outlive the object that
 * started them. Where a request must be on the wire first, the test pumps the event loop until the
 * server has accepted one connection, and only then drops the owner.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/core/testing/silent_server.h"
#include "ui/features/auth/data/auth_repository.h"
#include "ui/features/auth/data/password_reset_repository.h"
#include "ui/features/auth/presentation/auth_controller.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeClock;
using testing::FakeSecureStore;
using testing::pumpUntil;
using testing::runTask;
using testing::SilentServer;

// The server takes the requests and never answers, so every call is still waiting when its
// owner goes.
class AuthLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    // Restore and bootstrap need a stored pair; without one they would finish at once and send
    // nothing to wait for.
    store.values().insert(AuthRepository::kTokensKey,
                          QStringLiteral(R"({"access_token":"a","refresh_token":"r",)"
                                         R"("access_expires_at":"2025-01-31T08:00:00.000Z"})"));
  }

  SilentServer server;
  FakeSecureStore store;
  // Built from the store, so it must stay declared after it.
  InstallationIdentity identity{store};
  FakeClock clock;
};

TEST_F(AuthLifetimeTest, ARepositoryDestroyedWithACallInFlightAndOneQueuedCancelsBoth) {
  auto repository = std::make_unique<AuthRepository>(store, identity, clock, server.baseUrl());
  // The three calls run in turn: login takes the connection, while restore and sign-out wait
  // behind it.
  auto login = repository->login(QStringLiteral("a@b.c"), QStringLiteral("pw"));
  auto restore = repository->restoreSession();
  auto signOut = repository->signOut();
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 1; }));

  repository.reset();
  EXPECT_THROW(runTask(std::move(login)), OperationCancelled);
  EXPECT_THROW(runTask(std::move(restore)), OperationCancelled);
  EXPECT_THROW(runTask(std::move(signOut)), OperationCancelled);
  EXPECT_EQ(server.accepted(), 1) << "queued work never started";
  // The queued sign-out was cancelled before it could forget the session.
  EXPECT_TRUE(store.contains(AuthRepository::kTokensKey));
}

TEST_F(AuthLifetimeTest, ARepositoryDestroyedWhileWaitingForTheIdentityCancelsTheCall) {
  auto repository = std::make_unique<AuthRepository>(store, identity, clock, server.baseUrl());
  // The identity answers on a later turn; the repository is gone by then.
  auto login = repository->login(QStringLiteral("a@b.c"), QStringLiteral("pw"));
  // No event loop turn runs between the call and this reset, so the login is still waiting for the
  // device identity and no request has left.
  repository.reset();
  EXPECT_THROW(runTask(std::move(login)), OperationCancelled);
  EXPECT_EQ(server.accepted(), 0);
}

TEST_F(AuthLifetimeTest, AControllerDestroyedDuringBootstrapDoesNotResumeIntoItself) {
  auto controller = std::make_unique<AuthController>(
      std::make_unique<AuthRepository>(store, identity, clock, server.baseUrl()));
  auto bootstrap = controller->bootstrap();
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 1; }));
  // The controller owns the repository, so both go while bootstrap is suspended on the request.
  controller.reset();
  EXPECT_THROW(runTask(std::move(bootstrap)), OperationCancelled);
}

TEST_F(AuthLifetimeTest, AResetPageClosingMidRequestCancelsInsteadOfReportingANetworkError) {
  auto reset = std::make_unique<PasswordResetRepository>(clock, server.baseUrl());
  auto request = reset->requestReset(QStringLiteral("a@b.c"));
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 1; }));
  reset.reset();
  // A failure returned as a result would not throw, so this tells cancellation apart from a
  // network error.
  EXPECT_THROW(runTask(std::move(request)), OperationCancelled);
}

}  // namespace
}  // namespace ferrowyn::ui

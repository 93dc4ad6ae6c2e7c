// The signed-out pages as the root view shows them, on the landscape, in both languages, at
// 1280 × 720 and at a small window, for review (build/screenshots/).
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <ostream>

#include "ui/app/tests/app_test_fixture.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/auth/presentation/register_screen.h"
#include "ui/features/auth/presentation/splash_screen.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

// One combination to run the tests with. The language goes both to the renderer and to start();
// the suffix is appended to every picture name, and looks that differ just in language share it.
struct Look {
  const char* language;
  QSize size;
  const char* suffix;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Look.
// A failing run then reads "zh 1280x720" instead of a dump of the struct's bytes.
void PrintTo(const Look& look, std::ostream* out) {
  *out << look.language << " " << look.size.width() << "x" << look.size.height();
}

class AppScreenshotsTest : public AppTestBase, public ::testing::WithParamInterface<Look> {
 protected:
  void SetUp() override {
    AppTestBase::SetUp();
    renderer = std::make_unique<PageRenderer>(QString::fromLatin1(GetParam().language));
  }
  void shoot(const char* name) {
    // The text fits: no page scrolls sideways.
    for (auto* area : app->findChildren<QScrollArea*>()) {
      // The search covers the whole widget tree, so areas that are not on show at the moment are
      // left out.
      if (area->isVisible()) {
        // A maximum of 0 means there is nothing to scroll to. EXPECT rather than ASSERT, so the
        // picture is still saved when the check fails.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << name;
      }
    }
    renderer->save(*app, GetParam().size,
                   QString::fromLatin1(name) + QString::fromLatin1(GetParam().suffix));
  }
  // Takes the Chinese source text and looks it up in the language of the run, so the same test
  // finds its buttons in both languages. Gives null if no button on the widget bears exactly that
  // text.
  QPushButton* trButton(QWidget* on, const char* text) {
    return button(on, i18n::tr(QString::fromUtf8(text)));
  }

  std::unique_ptr<PageRenderer> renderer;
};

TEST_P(AppScreenshotsTest, SignInRegistrationAndReset) {
  start(QString::fromLatin1(GetParam().language));
  // Waits for the login route and for authentication to come to rest, so the picture does not
  // catch a state in between.
  ASSERT_TRUE(settledOn(AppRoute::login));
  shoot("app-sign-in");

  trButton(page(), "注册账号")->click();
  auto* registration = pageAs<RegisterScreen>();
  ASSERT_NE(registration, nullptr);
  registration->emailField()->setText(QStringLiteral("new@ferrowyn.test"));
  registration->codeButton()->click();
  // The code is requested asynchronously; the button's new label can be checked only after the
  // request has ended.
  ASSERT_TRUE(pumpUntil([&] { return !registration->isRequestingCode(); }));
  EXPECT_EQ(registration->codeButton()->text(), i18n::tr(QStringLiteral("重新发送验证码")));
  shoot("app-register-code-sent");
  // Keeps a snack bar left from the registration step out of the reset pictures.
  SnackBarHost::find(app.get())->clear();

  delegate().goTo(AppRoute::login);
  trButton(page(), "忘记密码")->click();
  // page() gives the navigator's root page; the reset page is taken from the top of the navigator
  // instead.
  auto* reset = qobject_cast<PasswordResetScreen*>(app->navigator()->topPage());
  ASSERT_NE(reset, nullptr);
  reset->emailField()->setText(kDemoEmail);
  reset->sendCodeButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return !reset->isBusy(); }));
  drainEvents();
  // The answer is in view, also in a low window.
  EXPECT_FALSE(reset->messageLine()->visibleRegion().isEmpty());
  shoot("app-reset-step-one");
  reset->codeField()->setText(QStringLiteral("135790"));
  reset->passwordField()->setText(QStringLiteral("NewPassword1"));
  // Differs from the password in its last character, which brings up the mismatch message. That
  // message is checked right after the click, without pumping, so it has to be set within the
  // click itself.
  reset->confirmationField()->setText(QStringLiteral("NewPassword2"));
  reset->resetButton()->click();
  EXPECT_EQ(reset->messageLine()->text(), i18n::tr(QStringLiteral("两次输入的密码不一致。")));
  drainEvents();
  EXPECT_FALSE(reset->messageLine()->visibleRegion().isEmpty());
  shoot("app-reset-step-two");
}

TEST_P(AppScreenshotsTest, SplashRestoringAndFailed) {
  // Must come before start(), which copies the stored values into the app's own store; a session
  // seeded later would not reach the app.
  seedDemoSession();
  // The restore waits on a slow server, which then goes away.
  server.script({"GET", "/api/v1/me", 200, "{}", 5000, 0, 1});
  server.script({"POST", "/api/v1/auth/refresh", 200, "{}", 5000, 0, 1});
  start(QString::fromLatin1(GetParam().language));
  ASSERT_NE(pageAs<SplashScreen>(), nullptr);
  shoot("app-splash-restoring");
  server.stop();
  ASSERT_TRUE(
      pumpUntil([&] { return auth().state().status == AuthStatus::error; }, std::chrono::seconds(20)));
  // isVisibleTo() asks whether the button would show if the page did, so the answer does not
  // depend on the window itself being visible.
  ASSERT_TRUE(pageAs<SplashScreen>()->retryButton()->isVisibleTo(page()));
  shoot("app-splash-failed");
}

// Two languages at two sizes: with two tests that makes eight runs.
INSTANTIATE_TEST_SUITE_P(Looks, AppScreenshotsTest,
                         ::testing::Values(Look{"zh", {1280, 720}, ""},
                                           Look{"en", {1280, 720}, ""},
                                           Look{"zh", {640, 480}, "-small"},
                                           Look{"en", {640, 480}, "-small"}));

}  // namespace
}  // namespace ferrowyn::ui

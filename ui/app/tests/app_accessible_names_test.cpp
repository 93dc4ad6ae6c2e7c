// The signed-out pages as a screen reader reads them: no name or description holds an icon
// glyph and no control goes unnamed, in both languages.
#include <gtest/gtest.h>

#include "ui/app/tests/app_test_fixture.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/auth/presentation/splash_screen.h"
#include "ui/shared/testing/accessible_tree_faults.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

// The parameter is a language code that each test hands to start(), so the same steps run once per
// language.
class SignedOutAccessibleNames : public AppTestBase,
                                 public ::testing::WithParamInterface<const char*> {
 protected:
  // Events are drained first so that queued updates are in the tree before it is read. A fault
  // does not stop the test, so the pages after it are still checked.
  void expectReadable(const char* page) {
    drainEvents();
    const QStringList faults = accessibleTreeFaults(*app);
    EXPECT_TRUE(faults.isEmpty()) << page << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
  }
  // The Chinese text is the translation key, so one literal finds the button in both languages.
  QPushButton* trButton(const char* text) {
    return button(page(), i18n::tr(QString::fromUtf8(text)));
  }
};

TEST_P(SignedOutAccessibleNames, SignInRegistrationResetAndSplashReadInWords) {
  start(QString::fromLatin1(GetParam()));
  ASSERT_TRUE(settledOn(AppRoute::login));
  expectReadable("sign-in");

  trButton("注册账号")->click();
  ASSERT_TRUE(settledOn(AppRoute::register_));
  expectReadable("registration");

  delegate().goTo(AppRoute::login);
  ASSERT_TRUE(settledOn(AppRoute::login));
  trButton("忘记密码")->click();
  // The reset page lies over the sign-in page and leaves the route at login, so the test waits for
  // the top page and not for a route.
  ASSERT_TRUE(pumpUntil([&] {
    return qobject_cast<PasswordResetScreen*>(app->navigator()->topPage()) != nullptr;
  }));
  expectReadable("password reset");
}

TEST_P(SignedOutAccessibleNames, TheSplashPageReadsInWords) {
  seedDemoSession();
  server.script({"GET", "/api/v1/me", 200, "{}", 5000, 0, 1});
  // The session is stored beforehand, so there is something to restore. No settling follows,
  // because the splash page itself is to be read.
  start(QString::fromLatin1(GetParam()));
  ASSERT_NE(pageAs<SplashScreen>(), nullptr);
  expectReadable("splash");
}

INSTANTIATE_TEST_SUITE_P(Languages, SignedOutAccessibleNames, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui

/*
 * Drives the account page as a user would, with clicks and keys, and checks what it shows, what it
 * reports and what it announces. A shared fixture puts the page into a frame with a background and
 * a snack bar host, and records every callback it wires up. The callbacks do not feed anything
 * back, so the tests play the home flow themselves by calling the setters. One group runs in
 * Chinese, the other once in each language.
 */
#include "ui/features/account/presentation/account_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <optional>

#include "ui/core/async/completer.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/updates/presentation/update_version_panel.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/widgets/language_selector.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {
namespace {

using testing::PageRenderer;
using Row = AccountScreen::MenuRow;

// What one sign-in callback received, kept for later comparison.
struct LoginCall {
  QString email, password;
};
struct RegisterCall {
  QString email, password, code, referral;
};

// Carries no gtest base, so the plain and the parameterised test classes can both inherit it.
class AccountScreenFixture {
 public:
  // actions() runs while members are still being initialised. Its lambdas only capture this, and
  // the records they write to are declared before the screen.
  explicit AccountScreenFixture(const QString& language)
      : renderer(language), screen(actions(), renderer.language(), &rig.ticker) {
    layers = new QStackedLayout(&frame);
    // Shows all layers at once instead of one at a time, so the page lies over the background as
    // in a window.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(&screen);
    layers->addWidget(new ShanshuiBackground(rig.ticker, false, &frame));
    // Keeps the page above the background, which would otherwise cover it and catch the mouse.
    screen.raise();
    // Gets a fake clock, so a message does not run out by real time between the click and the
    // check.
    host = new SnackBarHost(&frame, &clock);
    frame.resize(1280, 720);
  }
  // The layout made the screen a child of the frame, and the frame, declared later, is destroyed
  // first. Without this it would delete the screen, which is a member and not on the heap.
  ~AccountScreenFixture() { screen.setParent(nullptr); }

  // Leaves the region, redeem, referrals and devices callbacks unset, so those rows are disabled,
  // though still visible.
  AccountScreenActions actions() {
    AccountScreenActions a;
    a.onLogout = [this] { ++logouts; };
    // Records the call and finishes at once; it reports no result to the page, so a test that
    // needs one calls the setters.
    a.onLogin = [this](QString email, QString password) -> QCoro::Task<void> {
      logins.push_back({email, password});
      co_return;
    };
    a.onRegister = [this](QString email, QString password, QString code,
                          QString referral) -> QCoro::Task<void> {
      registrations.push_back({email, password, code, referral});
      co_return;
    };
    a.onRequestRegistrationCode = [this](QString email) -> QCoro::Task<bool> {
      codeRequests.append(email);
      // With a completer set, the request hangs until the test completes it, which allows a look
      // at the busy state. Otherwise the code counts as sent straight away.
      if (codeAnswer) co_return co_await codeAnswer->wait();
      co_return true;
    };
    a.onRenew = [this] { ++renewals; };
    return a;
  }

  // Searches by accessible name, because the submit button has no text while signing in. The key
  // is translated first, so the same test works in either language. Hidden buttons are skipped,
  // and null means none was found.
  QPushButton* button(const QString& key) const {
    for (auto* b : frame.findChildren<QPushButton*>()) {
      if (b->accessibleName() == i18n::tr(key) && b->isVisibleTo(&frame)) return b;
    }
    return nullptr;
  }
  // Returns hidden fields too, so a test can fetch the code field and check that it is not shown.
  TextField* field(const QString& key) const {
    for (auto* f : frame.findChildren<TextField*>()) {
      if (f->edit()->accessibleName() == i18n::tr(key)) return f;
    }
    return nullptr;
  }
  // Looks inside the member header by object name. A missing label gives an empty string rather
  // than a crash, so compare with the full text expected.
  QString label(const char* name) const {
    auto* l = screen.memberHeader()->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
  }
  // Visibility relative to the screen, which also works when the frame was never put on the
  // display. A null widget counts as not shown.
  bool shown(QWidget* w) const { return w != nullptr && w->isVisibleTo(&screen); }
  // Looks in the topmost dialog alone, so a page button of the same name cannot be hit by mistake.
  // Null when no dialog is open.
  QPushButton* dialogButton(const QString& key) const {
    OverlayLayer* layer = OverlayLayer::find(&frame);
    if (layer == nullptr || layer->topDialog() == nullptr) return nullptr;
    for (auto* b : layer->topDialog()->findChildren<QPushButton*>()) {
      if (b->accessibleName() == i18n::tr(key)) return b;
    }
    return nullptr;
  }
  // The overlay layer may not exist yet, and that counts as no dialogs.
  int dialogs() const {
    OverlayLayer* layer = OverlayLayer::find(&frame);
    return layer ? layer->dialogCount() : 0;
  }

  // Declaration order matters from here on: the renderer, the ticker rig and the records must
  // exist before the screen, which uses them, and outlive it.
  PageRenderer renderer;
  testing::TickerRig rig;
  testing::FakeClock clock;
  int logouts = 0, renewals = 0;
  std::vector<LoginCall> logins;
  std::vector<RegisterCall> registrations;
  QStringList codeRequests;
  // When set, code requests wait for it.
  std::optional<Completer<bool>> codeAnswer;
  AccountScreen screen;
  QWidget frame;
  QStackedLayout* layers;
  SnackBarHost* host;
};

class AccountScreenTest : public ::testing::Test, public AccountScreenFixture {
 protected:
  AccountScreenTest() : AccountScreenFixture(QStringLiteral("zh")) {}
};

TEST_F(AccountScreenTest, SignedInShowsTheHeaderAllRowsAndRenewABlankEmailDoesNot) {
  renderer.render(frame, {1280, 720});
  // The expiry lies in the future, yet a blank email still means signed out: the email alone
  // decides.
  screen.setAccount(QStringLiteral("   "), QDateTime::currentDateTime().addDays(3));
  EXPECT_FALSE(screen.isSignedIn());
  EXPECT_FALSE(shown(screen.memberHeader()));
  EXPECT_TRUE(shown(screen.loginHeader()));
  EXPECT_TRUE(shown(screen.menuButton(Row::changeRegion)));
  EXPECT_TRUE(shown(screen.menuButton(Row::redeem)));
  for (Row row : {Row::referrals, Row::devices, Row::logout}) {
    EXPECT_FALSE(shown(screen.menuButton(row)));
  }
  EXPECT_FALSE(shown(screen.renewButton()));

  screen.setAccount(QStringLiteral(" Someone@Mail.test "), std::nullopt);
  // Rendered again so that the layout is up to date before heights and widths are measured.
  renderer.render(frame, {1280, 720});
  EXPECT_TRUE(shown(screen.memberHeader()));
  EXPECT_EQ(screen.loginHeader(), nullptr);
  for (Row row : {Row::changeRegion, Row::redeem, Row::referrals, Row::devices, Row::logout}) {
    EXPECT_TRUE(shown(screen.menuButton(row)));
    EXPECT_FALSE(screen.menuButton(row)->accessibleName().isEmpty());
    // All five rows keep the fixed height, the three that were hidden before included.
    EXPECT_EQ(screen.menuButton(row)->height(), 62);
  }
  ASSERT_TRUE(shown(screen.renewButton()));
  EXPECT_EQ(screen.renewButton()->height(), 56);
  // The whole width less 28 on each side, however wide the window.
  EXPECT_EQ(screen.renewButton()->width(), screen.width() - 2 * 28);
  EXPECT_EQ(screen.renewButton()->accessibleName(), QStringLiteral("续费会员"));
  QTest::mouseClick(screen.renewButton(), Qt::LeftButton);
  EXPECT_EQ(renewals, 1);
}

// Space opens the language list, an arrow and Enter choose: while the choice is saved the
// drop-down is disabled, and the keyboard comes back to it rather than to the renew button.
TEST_F(AccountScreenTest, ChoosingALanguageWithTheKeyboardKeepsItOnTheDropDown) {
  installKeyboardOwner();
  // Signed in, so the renew button is on the page and could wrongly receive the focus.
  screen.setAccount(QStringLiteral("someone@mail.test"), QDateTime::currentDateTime().addDays(3));
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  auto* selector = screen.findChild<LanguageSelector*>();
  auto* dropDown = selector->findChild<QComboBox*>();
  // Each turn starts from the language chosen in the one before: two steps down lead from the
  // first entry to English, one step up from there to Chinese.
  const struct {
    Qt::Key key;
    int presses;
    const char* code;
  } choices[] = {{Qt::Key_Down, 2, "en"}, {Qt::Key_Up, 1, "zh"}};  // from "跟随系统", then back
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.code);
    dropDown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropDown, Qt::Key_Space);
    ASSERT_TRUE(dropDown->view()->isVisible());
    testing::drainEvents();  // the list's window becomes the active one
    for (int i = 0; i < choice.presses; ++i) QTest::keyClick(dropDown->view(), choice.key);
    QTest::keyClick(dropDown->view(), Qt::Key_Return);
    // Waits for both the end of the saving and the new language, as the drop-down is disabled
    // until then and could not hold the focus.
    ASSERT_TRUE(testing::pumpUntil([&] {
      return !selector->isSaving() && renderer.languageCode() == QString::fromLatin1(choice.code);
    }));
    // Gives a delayed focus change the chance to happen before the focus is checked.
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), dropDown);
  }
}

// The same number as in the rules test, this time read from the header, with its "ID · " prefix.
TEST_F(AccountScreenTest, TheMemberNumberIgnoresCaseAndBlanks) {
  for (const QString& email : {QStringLiteral("abc"), QStringLiteral(" ABC ")}) {
    screen.setAccount(email, std::nullopt);
    EXPECT_EQ(label("memberId"), QStringLiteral("ID · 100096354")) << email.toStdString();
  }
}

TEST_F(AccountScreenTest, ExpiryInThePastTheFutureOrNoneLabelsTheState) {
  const auto badge = [this] { return screen.memberHeader()->findChildren<QWidget*>(); };
  // Finds the badge as the child with an accessible name, which showAccount gives it; the badge
  // paints its label, so there is no text to read.
  const auto badgeName = [&] {
    for (QWidget* w : badge()) {
      if (!w->accessibleName().isEmpty()) return w->accessibleName();
    }
    return QString();
  };
  // The symbol's object name changes with the state, so finding a name proves which symbol is
  // shown.
  const auto statusIcon = [this](const char* name) {
    return screen.memberHeader()->findChild<QLabel*>(QString::fromLatin1(name)) != nullptr;
  };
  const QDateTime now = QDateTime::currentDateTime();

  // One second ago is enough: the page reads the clock later than this test did, so the expiry is
  // in the past for certain.
  screen.setAccount(QStringLiteral("a@b.test"), now.addSecs(-1));
  EXPECT_EQ(label("statusLabel"), QStringLiteral("已到期"));
  // Badge and status row differ on purpose here: the badge has no wording of its own for an
  // expired membership.
  EXPECT_EQ(badgeName(), QStringLiteral("未订阅"));
  EXPECT_TRUE(statusIcon("errorSign"));
  EXPECT_TRUE(label("expiryLine").startsWith(QStringLiteral("订阅到期时间：")));
  EXPECT_NE(label("expiryLine"), QStringLiteral("订阅到期时间：暂无"));

  screen.setAccount(QStringLiteral("a@b.test"), now.addDays(30));
  EXPECT_EQ(label("statusLabel"), QStringLiteral("已订阅"));
  EXPECT_EQ(badgeName(), QStringLiteral("澜帆会员"));
  EXPECT_TRUE(statusIcon("moon"));

  screen.setAccount(QStringLiteral("a@b.test"), std::nullopt);
  EXPECT_EQ(label("statusLabel"), QStringLiteral("未订阅"));
  EXPECT_EQ(label("expiryLine"), QStringLiteral("订阅到期时间：暂无"));
  EXPECT_EQ(badgeName(), QStringLiteral("未订阅"));
}

TEST_F(AccountScreenTest, SignOutAsksFirstAndOnlyTheConfirmationCallsLogout) {
  screen.setAccount(QStringLiteral("a@b.test"), std::nullopt);
  renderer.render(frame, {1280, 720});
  QTest::mouseClick(screen.menuButton(Row::logout), Qt::LeftButton);
  ASSERT_NE(dialogButton(QStringLiteral("取消")), nullptr);
  QTest::mouseClick(dialogButton(QStringLiteral("取消")), Qt::LeftButton);
  // The answer resumes a waiting coroutine, so pending events are run before the result is
  // checked.
  testing::drainEvents();
  EXPECT_EQ(dialogs(), 0);

  QTest::mouseClick(screen.menuButton(Row::logout), Qt::LeftButton);
  ASSERT_EQ(dialogs(), 1);
  // Closing the dialog without choosing a button has to count as a refusal.
  QTest::keyClick(OverlayLayer::find(&frame)->topDialog(), Qt::Key_Escape);
  testing::drainEvents();
  EXPECT_EQ(dialogs(), 0);
  EXPECT_EQ(logouts, 0);

  QTest::mouseClick(screen.menuButton(Row::logout), Qt::LeftButton);
  QTest::mouseClick(dialogButton(QStringLiteral("确认退出")), Qt::LeftButton);
  ASSERT_TRUE(testing::pumpUntil([&] { return logouts > 0; }));
  testing::drainEvents();
  // Checked after the events have been drained, so a second, late call would be noticed as well.
  EXPECT_EQ(logouts, 1);
}

TEST_F(AccountScreenTest, RegistrationModeAsksForEightCharactersAndTheSwitchKeepsTheTexts) {
  renderer.render(frame, {1280, 720});
  // The blanks must survive in the field through the mode switch and disappear only in what is
  // sent.
  field(QStringLiteral("邮箱"))->setText(QStringLiteral(" x@y.test "));
  field(QStringLiteral("密码"))->setText(QStringLiteral("p"));
  // The field exists in sign-in mode too; it is merely hidden.
  EXPECT_FALSE(shown(field(QStringLiteral("邮箱验证码"))));

  QTest::mouseClick(button(QStringLiteral("注册新账号")), Qt::LeftButton);
  EXPECT_EQ(field(QStringLiteral("邮箱"))->text(), QStringLiteral(" x@y.test "));
  EXPECT_EQ(field(QStringLiteral("密码"))->text(), QStringLiteral("p"));
  EXPECT_TRUE(shown(field(QStringLiteral("邮箱验证码"))));
  field(QStringLiteral("邮箱验证码"))->setText(QStringLiteral("123456"));
  QTest::mouseClick(button(QStringLiteral("注册")), Qt::LeftButton);
  // The code is valid and the referral code may stay empty, so the short password is what holds
  // the form back.
  EXPECT_TRUE(registrations.empty());
  EXPECT_EQ(field(QStringLiteral("密码"))->error(), QStringLiteral("密码至少 8 位"));

  field(QStringLiteral("密码"))->setText(QStringLiteral("longenough"));
  QTest::mouseClick(button(QStringLiteral("注册")), Qt::LeftButton);
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].email, QStringLiteral("x@y.test"));
  EXPECT_EQ(registrations[0].code, QStringLiteral("123456"));
  // An empty referral code is passed on as an empty string.
  EXPECT_EQ(registrations[0].referral, QString());

  QTest::mouseClick(button(QStringLiteral("已有账号，去登录")), Qt::LeftButton);
  EXPECT_EQ(field(QStringLiteral("密码"))->text(), QStringLiteral("longenough"));
  field(QStringLiteral("密码"))->setText(QStringLiteral("p"));
  // The one-character password that registration refused goes through, since signing in asks just
  // for a password that is not empty.
  QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
  ASSERT_EQ(logins.size(), 1u) << "sign-in takes a one-character password";
  EXPECT_EQ(logins[0].email, QStringLiteral("x@y.test"));
  EXPECT_EQ(logins[0].password, QStringLiteral("p"));
}

TEST_F(AccountScreenTest, TheCodeRequestNeedsAnEmailAndReportsASentCode) {
  renderer.render(frame, {1280, 720});
  QTest::mouseClick(button(QStringLiteral("注册新账号")), Qt::LeftButton);
  QTest::mouseClick(button(QStringLiteral("发送验证码")), Qt::LeftButton);
  EXPECT_TRUE(codeRequests.isEmpty());
  EXPECT_EQ(host->currentMessage(), QStringLiteral("请先输入正确邮箱"));
  // Removes the first message, or the wait below would be over before the new one arrived.
  host->clear();

  field(QStringLiteral("邮箱"))->setText(QStringLiteral(" x@y.test "));
  QTest::mouseClick(button(QStringLiteral("发送验证码")), Qt::LeftButton);
  ASSERT_TRUE(testing::pumpUntil([&] { return host->isShowing(); }));
  // Exactly one request, with the blanks trimmed from the address.
  EXPECT_EQ(codeRequests, QStringList{QStringLiteral("x@y.test")});
  EXPECT_EQ(host->currentMessage(), QStringLiteral("验证码已发送，请查收邮箱。"));
  EXPECT_FALSE(isBusy(button(QStringLiteral("发送验证码"))));
  EXPECT_TRUE(button(QStringLiteral("发送验证码"))->isEnabled());
}

// The code button keeps the keyboard while its request runs; a sent code puts it in the code
// field, a refused one leaves it on the button.
TEST_F(AccountScreenTest, TheCodeButtonKeepsTheKeyboardUntilTheCodeIsSent) {
  // Needs a real active window, unlike the rendered tests, because the focus widget is compared
  // below.
  installKeyboardOwner();
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QTest::mouseClick(button(QStringLiteral("注册新账号")), Qt::LeftButton);
  field(QStringLiteral("邮箱"))->setText(QStringLiteral("x@y.test"));
  // The refusal comes first, since it leaves the form as it was; the success then moves the
  // keyboard away from the button.
  for (const bool sent : {false, true}) {
    SCOPED_TRACE(sent ? "sent" : "refused");
    // A fresh completer for each turn, as each request needs an answer of its own.
    codeAnswer.emplace();
    QPushButton* send = button(QStringLiteral("发送验证码"));
    ASSERT_NE(send, nullptr);
    send->setFocus(Qt::TabFocusReason);
    testing::tapKey(Qt::Key_Return);
    // The list grows over both turns, so the count is 1 and then 2. It also shows that one key
    // press sent one request.
    ASSERT_EQ(codeRequests.size(), sent ? 2 : 1);
    EXPECT_TRUE(isBusy(send));
    EXPECT_EQ(QApplication::focusWidget(), send) << testing::focusName();
    codeAnswer->complete(sent);
    testing::drainEvents();
    EXPECT_FALSE(isBusy(send));
    // The cast gives both branches one pointer type, which the conditional operator needs.
    EXPECT_EQ(QApplication::focusWidget(),
              sent ? static_cast<QWidget*>(field(QStringLiteral("邮箱验证码"))->edit()) : send)
        << testing::focusName();
  }
  codeAnswer.reset();
}

TEST_F(AccountScreenTest, AuthenticatingDisablesTheFormAndErrorsAreWordedKindly) {
  screen.setAuthenticating(true);
  // Set while still busy: the message is shown right away, even though it does not yet count as
  // the answer.
  screen.setErrorMessage(QStringLiteral("Invalid Email or Password"));
  renderer.render(frame, {1280, 720});
  EXPECT_FALSE(field(QStringLiteral("邮箱"))->isEnabled());
  // Found through its accessible name, which stays when the ring replaces the text.
  EXPECT_FALSE(button(QStringLiteral("登录"))->isEnabled());
  auto* error = screen.loginHeader()->findChild<QLabel*>(QStringLiteral("authError"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisibleTo(&screen));
  EXPECT_EQ(error->text(), QStringLiteral("邮箱或密码错误"));
}

// The parameter is the language code the page starts in. The fixture's lookups translate their
// keys, so the tests read the same in both.
class AccountScreenLooks : public ::testing::TestWithParam<const char*>,
                           public AccountScreenFixture {
 protected:
  AccountScreenLooks() : AccountScreenFixture(QString::fromLatin1(GetParam())) {}
};

// The sign-in form's failed checks are heard as the submit shows them, and a refusal once, as it
// answers the submit; redraws of the same state and a language switch are not heard.
TEST_P(AccountScreenLooks, FailedChecksAndARefusedSignInAreHeardOnce) {
  renderer.render(frame, {1280, 720});
  testing::AnnouncementWatch watch;
  // Both fields are empty, so two checks fail at once.
  QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
  ASSERT_TRUE(field(QStringLiteral("邮箱"))->error());
  ASSERT_TRUE(field(QStringLiteral("密码"))->error());
  // One announcement and not two, with the email's error first, as on the form.
  EXPECT_EQ(watch.heard(), QStringList{*field(QStringLiteral("邮箱"))->error() + QLatin1Char('\n') +
                                       *field(QStringLiteral("密码"))->error()});

  // From here on, only the answer to the sign-in may be heard.
  watch.clear();
  field(QStringLiteral("邮箱"))->setText(QStringLiteral("x@y.test"));
  field(QStringLiteral("密码"))->setText(QStringLiteral("wrong"));
  QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
  ASSERT_EQ(logins.size(), 1u);
  // The flow draws the page at each step of the sign-in.
  screen.setAuthenticating(true);
  screen.setErrorMessage(std::nullopt);
  screen.setAuthenticating(false);
  screen.setErrorMessage(QStringLiteral("Invalid Email or Password"));
  // The same state drawn a second time. The waiting mark was used up by the first message, so this
  // one is silent.
  screen.setAuthenticating(false);
  screen.setErrorMessage(QStringLiteral("Invalid Email or Password"));
  const bool zh = QString::fromLatin1(GetParam()) == QLatin1String("zh");
  // Switches to the other language and back, which rewords the visible error twice; neither change
  // may be announced.
  renderer.setLanguage(zh ? QStringLiteral("en") : QStringLiteral("zh"));
  renderer.setLanguage(QString::fromLatin1(GetParam()));
  testing::drainEvents();
  // The wording is the one for the starting language, which was active when the answer came.
  EXPECT_EQ(watch.heard(), QStringList{zh ? QStringLiteral("邮箱或密码错误")
                                          : QStringLiteral("Incorrect email or password.")});
}

// Saves one picture for each state of the page and checks that saving gave a result; the look
// itself is not compared.
TEST_P(AccountScreenLooks, RendersSignedInActiveExpiredAndSignedOut) {
  const QDateTime now = QDateTime::currentDateTime();
  screen.setAccount(QStringLiteral("lanfan.member@example.com"), now.addDays(42));
  EXPECT_FALSE(renderer.save(frame, {1280, 720}, QStringLiteral("account-active")).isEmpty());
  screen.setAccount(QStringLiteral("lanfan.member@example.com"), now.addDays(-2));
  EXPECT_FALSE(renderer.save(frame, {1280, 720}, QStringLiteral("account-expired")).isEmpty());
  screen.setAccount(std::nullopt, std::nullopt);
  EXPECT_FALSE(renderer.save(frame, {1280, 720}, QStringLiteral("account-signed-out")).isEmpty());
  // Registration mode has to be entered by a click, as the page offers no setter for it.
  QTest::mouseClick(button(QStringLiteral("注册新账号")), Qt::LeftButton);
  EXPECT_FALSE(renderer.save(frame, {1280, 720}, QStringLiteral("account-register")).isEmpty());
}

// At 640 by 480 the scroll area gives up height, while the renew button and the version panel keep
// their place below it.
TEST_P(AccountScreenLooks, RendersTheSmallLayoutAndTheSignOutDialog) {
  screen.setAccount(QStringLiteral("lanfan.member@example.com"),
                    QDateTime::currentDateTime().addDays(42));
  EXPECT_FALSE(renderer.save(frame, {640, 480}, QStringLiteral("account-active-small")).isEmpty());
  // The version panel ends the page, below the renew button.
  ASSERT_NE(screen.versionPanel(), nullptr);
  EXPECT_TRUE(screen.versionPanel()->isVisibleTo(&screen));
  // Both positions are mapped to the screen first, since the button sits in a wrapper and its own
  // y would be relative to that.
  EXPECT_GT(screen.versionPanel()->mapTo(&screen, QPoint(0, 0)).y(),
            screen.renewButton()->mapTo(&screen, QPoint(0, 0)).y());
  QTest::mouseClick(screen.menuButton(AccountScreen::MenuRow::logout), Qt::LeftButton);
  // The dialog stays open through both pictures, so the second shows it laid out anew for the
  // small size.
  ASSERT_EQ(dialogs(), 1);
  EXPECT_FALSE(renderer.save(frame, {1280, 720}, QStringLiteral("account-sign-out-dialog")).isEmpty());
  EXPECT_FALSE(
      renderer.save(frame, {640, 480}, QStringLiteral("account-sign-out-dialog-small")).isEmpty());
  QTest::mouseClick(dialogButton(QStringLiteral("取消")), Qt::LeftButton);
  EXPECT_EQ(logouts, 0);
}

// Runs every test of the group once in Chinese and once in English.
INSTANTIATE_TEST_SUITE_P(Languages, AccountScreenLooks, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui

/*
 * Drives the sign-in, registration, reset and splash pages with clicks, keys and set texts, and
 * checks what they show, announce, send and focus. The pages reach the dev server through the
 * shared AuthController or a reset repository of their own. Answers arrive on the event loop, so a
 * test looks at the busy state straight after the click and pumps until it is over before judging
 * the result. The server's request log tells what was sent, and the renderer sets the language.
 * The controller keeps its state from one page of a test to the next.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "native/channel/in_process_messenger_pair.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/auth/data/password_reset_repository.h"
#include "ui/features/auth/data/tunnel_recovery_check.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/auth/presentation/register_screen.h"
#include "ui/features/auth/presentation/splash_screen.h"
#include "ui/features/auth/tests/auth_test_fixture.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/testing/width_faults.h"
#include "ui/shared/widgets/language_selector.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

class SignedOutPagesTest : public AuthTestBase {
 protected:
  // A fatal failure in the base's SetUp only leaves that call, so the controller is made even
  // then; googletest skips the test body afterwards.
  void SetUp() override {
    AuthTestBase::SetUp();
    controller = std::make_unique<AuthController>(makeRepository());
  }
  // An empty optional means that the field shows no error, which is not the same as an error with
  // an empty text.
  std::optional<QString> errorOf(TextField* field) { return field->error(); }

  // Starts in Chinese, which is why tests that set no language compare with Chinese texts.
  PageRenderer renderer{QStringLiteral("zh")};
  TickerRig rig;
  std::unique_ptr<AuthController> controller;
};

TEST_F(SignedOutPagesTest, SignInChecksOnSubmitSendsTheTrimmedMailAndShowsTheFailure) {
  LoginScreen page(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
  page.emailField()->setText(QStringLiteral("demo"));
  EXPECT_FALSE(errorOf(page.emailField())) << "nothing is checked before the first submit";
  page.submitButton()->click();
  EXPECT_EQ(errorOf(page.emailField()), QStringLiteral("请输入有效邮箱。"));
  EXPECT_EQ(errorOf(page.passwordField()), QStringLiteral("请输入密码。"));
  // Failed checks have to end the submit before anything is sent.
  EXPECT_EQ(server.countOf("POST", kLogin), 0);

  renderer.setLanguage(QStringLiteral("en"));
  // The page may take a turn of the event loop to set its texts anew, so the test waits for the
  // Chinese error to go before it compares the translation.
  ASSERT_TRUE(pumpUntil([&] { return errorOf(page.emailField()) != QStringLiteral("请输入有效邮箱。"); }));
  EXPECT_EQ(errorOf(page.emailField()), i18n::tr(QStringLiteral("请输入有效邮箱。")));
  renderer.save(page, {1280, 720}, QStringLiteral("login-invalid"));

  page.emailField()->setText(QStringLiteral("  demo@ferrowyn.test "));
  page.passwordField()->setText(QStringLiteral("not-the-password"));
  page.submitButton()->click();
  // click() runs its slots before it returns, so the page is already busy here, before the loop
  // has had a chance to bring the answer.
  EXPECT_FALSE(page.submitButton()->isEnabled()) << "busy while signing in";
  EXPECT_FALSE(page.emailField()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return controller->state().status == AuthStatus::error; }));
  const auto sent = server.requestsTo("POST", kLogin);
  ASSERT_EQ(sent.size(), 1u);
  // The quotes belong to the search text: an address sent with its outer spaces would not match.
  EXPECT_NE(sent[0]["body"].get<std::string>().find("\"demo@ferrowyn.test\""), std::string::npos);
  // isVisibleTo asks whether the line would show along with the page, so the page itself need not
  // be on screen.
  EXPECT_TRUE(page.errorLine()->isVisibleTo(&page));
  renderer.save(page, {1280, 720}, QStringLiteral("login-failed"));

  page.passwordField()->edit()->setText(QString());
  // Qt sends textEdited for a user's typing but not for setText, so the test emits the signal
  // itself.
  page.passwordField()->edit()->textEdited(QString());
  EXPECT_FALSE(controller->state().error) << "editing clears the error";
}

// What the pages show in answer to a submit is heard once, in the page's language: the failed
// checks, a refused sign-in and the reset page's note. Nothing is heard again when the language
// changes and the page sets those texts anew.
TEST_F(SignedOutPagesTest, ChecksARefusalAndTheResetNoteAreHeardOnceInThePagesLanguage) {
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    const bool zh = QString::fromLatin1(language) == QLatin1String("zh");
    renderer.setLanguage(QString::fromLatin1(language));
    testing::AnnouncementWatch watch;

    LoginScreen login(
        *controller, [] {}, [] {}, renderer.language(), &rig.ticker);
    login.show();
    login.submitButton()->click();
    // The two failed checks make one announcement, the mail error first and a line break between
    // them, not one announcement for each field.
    EXPECT_EQ(watch.heard(), QStringList{*errorOf(login.emailField()) + QLatin1Char('\n') +
                                         *errorOf(login.passwordField())});
    if (zh) {
      // The comparison above takes its words from the fields themselves, so it cannot notice wrong
      // wording; this one names the Chinese text outright.
      EXPECT_EQ(watch.heard().value(0), QStringLiteral("请输入邮箱。\n请输入密码。"));
    }
    watch.clear();
    login.emailField()->setText(QStringLiteral("demo@ferrowyn.test"));
    login.passwordField()->setText(QStringLiteral("not-the-password"));
    login.submitButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return controller->state().status == AuthStatus::error; }));
    EXPECT_EQ(watch.heard(), QStringList{zh ? QStringLiteral("邮箱或密码错误")
                                            : QStringLiteral("Incorrect email or password.")});
    // Going to the other language and back makes the page set its error text twice more, yet the
    // refusal must remain the only entry.
    renderer.setLanguage(zh ? QStringLiteral("en") : QStringLiteral("zh"));
    drainEvents();
    renderer.setLanguage(QString::fromLatin1(language));
    drainEvents();
    EXPECT_EQ(watch.heard().size(), 1) << watch.heard().join(QLatin1Char('|')).toStdString();
    login.hide();

    watch.clear();
    RegisterScreen registration(
        *controller, [] {}, renderer.language(), &rig.ticker);
    registration.show();
    registration.emailField()->setText(QStringLiteral("new@ferrowyn.test"));
    registration.codeField()->setText(QStringLiteral("123456"));
    // Seven characters are one too few. The mail and the code are filled in so that the password's
    // error is the only one to be heard.
    registration.passwordField()->setText(QStringLiteral("1234567"));
    registration.submitButton()->click();
    EXPECT_EQ(watch.heard(), QStringList{*errorOf(registration.passwordField())});
    EXPECT_EQ(watch.heard().value(0), zh ? QStringLiteral("密码至少需要 8 个字符。")
                                         : i18n::tr(QStringLiteral("密码至少需要 8 个字符。")));
    registration.hide();

    watch.clear();
    PasswordResetScreen reset(
        std::make_unique<PasswordResetRepository>(clock, server.baseUrl()), [] {}, [] {},
        renderer.language());
    reset.show();
    reset.emailField()->setText(QStringLiteral("demo@ferrowyn.test"));
    reset.sendCodeButton()->click();
    // The note comes with the server's answer, so nothing can be compared until the page is no
    // longer busy.
    ASSERT_TRUE(pumpUntil([&] { return !reset.isBusy(); }));
    ASSERT_EQ(watch.heard().size(), 1);
    EXPECT_EQ(watch.heard().front(), reset.messageLine()->text());
    EXPECT_EQ(watch.heard().front(),
              i18n::tr(QStringLiteral(
                  "如该邮箱可以找回密码，将收到有效期 15 分钟的重置码，请同时检查垃圾邮件。")));
    // The Chinese opening must be there in the Chinese pass and missing in the English one, which
    // shows that the text was really translated.
    EXPECT_EQ(watch.heard().front().startsWith(QStringLiteral("如该邮箱")), zh);
  }
}

TEST_F(SignedOutPagesTest, RegistrationRulesAndTheCodeButton) {
  RegisterScreen page(*controller, [] {}, renderer.language(), &rig.ticker);
  QWidget window;
  page.setParent(&window);
  // The code button reports a bad address in a snack bar, not at the field, so the page is put in
  // a window that has a host.
  auto* host = new SnackBarHost(&window, &clock);
  page.emailField()->setText(QStringLiteral("nobody"));
  page.codeButton()->click();
  EXPECT_EQ(host->currentMessage(), QStringLiteral("请输入有效邮箱。"));
  EXPECT_EQ(server.countOf("POST", "/api/v1/auth/registration-code"), 0);

  page.emailField()->setText(QStringLiteral("new@ferrowyn.test"));
  page.codeButton()->click();
  // The label and the busy mark change within the click, before any answer can have come.
  EXPECT_EQ(page.codeButton()->text(), QStringLiteral("发送中…"));
  EXPECT_TRUE(isBusy(page.codeButton()));
  ASSERT_TRUE(pumpUntil([&] { return !page.isRequestingCode(); }));
  EXPECT_EQ(page.codeButton()->text(), QStringLiteral("重新发送验证码"));
  EXPECT_FALSE(isBusy(page.codeButton())) << "no countdown";
  EXPECT_TRUE(page.codeButton()->isEnabled());

  // The referral has 15 characters where 16 are needed and the password 7 where 8 are needed. The
  // code is made of letters but has six of them, so it gets no error.
  page.referralField()->setText(QStringLiteral("5A1B2C3D4E5F607"));
  page.codeField()->setText(QStringLiteral("abcdef"));
  page.passwordField()->setText(QStringLiteral("1234567"));
  page.submitButton()->click();
  EXPECT_EQ(errorOf(page.referralField()), QStringLiteral("请输入 16 位邀请码"));
  EXPECT_FALSE(errorOf(page.codeField())) << "only the length is checked";
  EXPECT_EQ(errorOf(page.passwordField()), QStringLiteral("密码至少需要 8 个字符。"));
  renderer.save(window, {1280, 720}, QStringLiteral("register-code-sent"));
  // The window is declared after the page and so is destroyed first. As its parent it would delete
  // the page, which is a local object, so the page has to be taken out before that.
  page.setParent(nullptr);
}

TEST_F(SignedOutPagesTest, EnterInTheEmailFieldMovesOnOnBothPages) {
  LoginScreen login(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
  RegisterScreen registration(*controller, [] {}, renderer.language(), &rig.ticker);
  // Return in the mail field leads to the password on the sign-in page, but to the verification
  // code on the registration page.
  const struct {
    QWidget* page;
    TextField* email;
    TextField* next;
  } cases[] = {{&login, login.emailField(), login.passwordField()},
               {&registration, registration.emailField(), registration.codeField()}};
  for (const auto& c : cases) {
    renderer.render(*c.page, {1280, 720});
    c.email->edit()->setFocus();
    QTest::keyClick(c.email->edit(), Qt::Key_Return);
    // Asks the page for its own focus widget, because QApplication::focusWidget() would also need
    // the page's window to be the active one.
    EXPECT_EQ(c.page->focusWidget(), c.next->edit());
  }
  // Return in the mail field only moves on; it must not submit the form.
  EXPECT_EQ(server.countOf("POST", kLogin), 0);
}

// Each page that holds a language selector shows its failure.
TEST_F(SignedOutPagesTest, AFailedLanguageSaveShowsASnackBarOnBothPages) {
  // Chinese stands at index 1 and English at index 2, so each row picks the language that is not
  // in use.
  const struct {
    const char* code;
    int otherChoice;  // the drop-down's index of the other language
  } languages[] = {{"zh", 2}, {"en", 1}};
  for (const auto& [code, otherChoice] : languages) {
    renderer.setLanguage(QString::fromLatin1(code));
    renderer.store().failWrites(AppLanguage::kStoreKey);
    for (const bool registering : {false, true}) {
      QWidget window;
      auto* host = new SnackBarHost(&window, &clock);
      auto* layers = new QStackedLayout(&window);
      // The two branches create different classes, so one is cast to QWidget* to give the
      // conditional expression a common type.
      QWidget* page = registering
          ? static_cast<QWidget*>(new RegisterScreen(*controller, [] {}, renderer.language(),
                                                     &rig.ticker))
          : new LoginScreen(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
      // The layout makes the page a child of the window, which then deletes it at the end of each
      // round.
      layers->addWidget(page);
      auto* dropDown = page->findChild<LanguageSelector*>()->findChild<QComboBox*>();
      // QComboBox sends activated only for a user's choice, not when the index is set from code,
      // so the test emits it directly.
      emit dropDown->activated(otherChoice);
      ASSERT_TRUE(pumpUntil([&] { return host->isShowing(); })) << code;
      EXPECT_EQ(host->currentMessage(), i18n::tr(QStringLiteral("无法保存语言设置，请重试。")));
      // A choice that could not be saved must leave the language as it was.
      EXPECT_EQ(renderer.languageCode(), QString::fromLatin1(code));
      renderer.save(window, {1280, 720},
                    registering ? QStringLiteral("register-language-failed")
                                : QStringLiteral("login-language-failed"));
    }
    // Ends the failing writes before the next round sets its language.
    renderer.store().heal();
  }
}

TEST_F(SignedOutPagesTest, RegistrationSendsEachFieldToItsPlace) {
  // An empty sentReferral means that the request must not contain the member at all, not that it
  // holds an empty text.
  struct Case {
    QString referral;  // the field takes at most 16 characters
    std::optional<std::string> sentReferral;
  };
  // A lower-case code is sent in capitals, and a field with only spaces counts as no referral.
  const Case cases[] = {{QStringLiteral("5a1b2c3d4e5f6071"), "5A1B2C3D4E5F6071"},
                        {QStringLiteral("   "), std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.referral.toStdString());
    // The rounds share one server, so without this the second would find two registration requests
    // instead of one.
    server.clearRequestLog();
    RegisterScreen page(*controller, [] {}, renderer.language(), &rig.ticker);
    page.referralField()->setText(c.referral);
    page.emailField()->setText(QStringLiteral("  new@ferrowyn.test "));
    page.codeField()->setText(QStringLiteral(" 246810 "));
    page.passwordField()->setText(QStringLiteral(" Secret pass 1 "));
    page.submitButton()->click();
    // The second round begins with the error of the first still in the controller, so this wait
    // relies on the submit leaving that status at once.
    ASSERT_TRUE(pumpUntil([&] { return controller->state().status == AuthStatus::error; }));
    const auto sent = server.requestsTo("POST", "/api/v1/auth/register");
    ASSERT_EQ(sent.size(), 1u);
    const auto body = nlohmann::json::parse(sent[0]["body"].get<std::string>());
    EXPECT_EQ(body["email"], "new@ferrowyn.test");
    // Spaces inside and around the password are kept, while the mail and the code are trimmed.
    EXPECT_EQ(body["password"], " Secret pass 1 ");
    EXPECT_EQ(body["verification_code"], "246810");
    if (c.sentReferral) {
      EXPECT_EQ(body.value("referral_code", ""), *c.sentReferral);
    } else {
      EXPECT_FALSE(body.contains("referral_code"));
    }
  }
}

TEST_F(SignedOutPagesTest, ResetStepsShowTheirMessagesAndSuccessEmptiesTheFields) {
  int closed = 0;
  QWidget window;
  auto* host = new SnackBarHost(&window, &clock);
  auto* page = new PasswordResetScreen(
      std::make_unique<PasswordResetRepository>(clock, server.baseUrl()), [&] { ++closed; }, [] {},
      renderer.language(), &window);
  // The code is left empty too, yet the message is about the passwords, which differ only in their
  // last character.
  page->codeField()->setText(QString());
  page->passwordField()->setText(QStringLiteral("abcdefgh"));
  page->confirmationField()->setText(QStringLiteral("abcdefgX"));
  page->resetButton()->click();
  EXPECT_EQ(page->messageLine()->text(), QStringLiteral("两次输入的密码不一致。"));

  page->emailField()->setText(QStringLiteral(" demo@ferrowyn.test "));
  page->sendCodeButton()->click();
  EXPECT_TRUE(page->isBusy());
  ASSERT_TRUE(pumpUntil([&] { return !page->isBusy(); }));
  EXPECT_TRUE(page->messageLine()->text().startsWith(QStringLiteral("如该邮箱可以找回密码")));
  renderer.save(window, {1280, 720}, QStringLiteral("reset-step-one"));

  page->codeField()->setText(QStringLiteral("135790"));
  page->passwordField()->setText(QStringLiteral("NewPassword1"));
  page->confirmationField()->setText(QStringLiteral("NewPassword1"));
  page->resetButton()->click();
  // The page calls its close callback after a successful reset, so the counter serves as the sign
  // that all is done.
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
  EXPECT_EQ(page->codeField()->text(), QString());
  EXPECT_EQ(page->passwordField()->text(), QString());
  EXPECT_EQ(page->confirmationField()->text(), QString());
  // The address stays just as it was typed, outer spaces included; only the code and the two
  // passwords are emptied.
  EXPECT_EQ(page->emailField()->text(), QStringLiteral(" demo@ferrowyn.test "));
  EXPECT_EQ(host->currentMessage(), QStringLiteral("密码已重置，请使用新密码登录。"));
}

// The reset page's back control is the inner pages' back button: the same look, its name and
// its action kept.
TEST_F(SignedOutPagesTest, TheResetPagesBackButtonLooksLikeTheInnerPagesOne) {
  for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
    SCOPED_TRACE(language.toStdString());
    renderer.setLanguage(language);
    int backs = 0;
    PasswordResetScreen page(
        std::make_unique<PasswordResetRepository>(clock, server.baseUrl()), [] {}, [&] { ++backs; },
        renderer.language());
    InkTopBar bar(QStringLiteral("title"), [] {});
    renderer.save(page, {1280, 720}, QStringLiteral("reset-page"));
    renderer.save(page, {480, 520}, QStringLiteral("reset-page-narrow"));
    // The page was last laid out 480 wide as well, so the place, size and pixels of the two
    // buttons can be compared directly.
    renderer.render(bar, {480, InkTopBar::kHeight});

    // The cast gives null when the leading widget is no QToolButton, and the check below then ends
    // the test before the pointer is used.
    auto* back = qobject_cast<QToolButton*>(page.findChild<AppScaffold*>()->leading());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->geometry(), bar.backButton()->geometry());
    EXPECT_EQ(back->grab().toImage(), bar.backButton()->grab().toImage());
    EXPECT_EQ(back->accessibleName(), bar.backButton()->accessibleName());
    back->click();
    EXPECT_EQ(backs, 1);
  }
}

}  // namespace
}  // namespace ferrowyn::ui

namespace ferrowyn::ui {
namespace {

// The page in an active window of its own, as the keyboard reaches it.
class KeyboardWindow {
 public:
  // Keyboard focus needs a visible, active window, so the constructor shows and activates it. The
  // layout hands the page to the window, which deletes it, so the page must be created with new.
  explicit KeyboardWindow(QWidget* page) {
    auto* layers = new QStackedLayout(&window);
    layers->addWidget(page);
    window.resize(1280, 720);
    window.show();
    window.activateWindow();
  }
  // Waits until the window is active and returns false when that takes too long. Tests assert it
  // before sending keys, since focus checks mean nothing in an inactive window.
  bool active() { return QTest::qWaitForWindowActive(&window); }
  // The controls Tab visits from `from` until it comes back there, without the scroll areas.
  QList<QWidget*> tabCycle(QWidget* from) {
    from->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited{from};
    // The limit of 30 steps ends a Tab order that never comes back to its start, and the second
    // condition stops the walk when no widget has the focus.
    for (int i = 0; i < 30 && QApplication::focusWidget() != nullptr; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      // Back at the start: the round is complete, and the first control is not listed twice.
      if (now == from) break;
      if (!qobject_cast<QScrollArea*>(now)) visited.push_back(now);
    }
    return visited;
  }

  QWidget window;
};

TEST_F(SignedOutPagesTest, TabFollowsTheFormFromTopToBottomOnBothPages) {
  for (const bool registering : {false, true}) {
    SCOPED_TRACE(registering ? "registration" : "sign-in");
    QList<QWidget*> expected;
    QWidget* page = nullptr;
    if (registering) {
      auto* form = new RegisterScreen(*controller, [] {}, renderer.language(), &rig.ticker);
      // The order of this list is the expectation itself. A new control in the form has to be
      // added at its place from top to bottom.
      expected = {form->referralField()->edit(), form->emailField()->edit(), form->codeButton(),
                  form->codeField()->edit(), form->passwordField()->edit(), form->submitButton()};
      page = form;
    } else {
      auto* form = new LoginScreen(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
      expected = {form->emailField()->edit(), form->passwordField()->edit(),
                  form->submitButton()};
      page = form;
    }
    // The text buttons under the submit button, the language selector last.
    for (auto* b : page->findChildren<QPushButton*>()) {
      // Skips the buttons already listed. The others are taken in the order findChildren gives
      // them, so the Tab order has to agree with that.
      if (!expected.contains(b)) expected.push_back(b);
    }
    expected.push_back(page->findChild<LanguageSelector*>()->findChild<QComboBox*>());
    KeyboardWindow keyboard(page);
    ASSERT_TRUE(keyboard.active());
    // Compares the whole round, so an extra stop fails the test just as a missing or misplaced one
    // does.
    EXPECT_EQ(keyboard.tabCycle(expected.front()), expected);
  }
}

// The language chosen with the keyboard (Space, an arrow, Enter): the drop-down is disabled while
// the choice is saved, and the keyboard comes back to it, not to the fields at the top.
TEST_F(SignedOutPagesTest, ChoosingALanguageWithTheKeyboardKeepsItOnTheDropDown) {
  installKeyboardOwner();
  for (const bool registering : {false, true}) {
    SCOPED_TRACE(registering ? "registration" : "sign-in");
    // The first round ends in English, so the second has to go back to Chinese for the Down key to
    // reach English again.
    renderer.setLanguage(QStringLiteral("zh"));
    QWidget* page = registering
        ? static_cast<QWidget*>(new RegisterScreen(*controller, [] {}, renderer.language(),
                                                   &rig.ticker))
        : new LoginScreen(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
    // The next Tab stop after the drop-down is then the first field, as where the scroll area
    // takes no Tab stop.
    for (auto* scroll : page->findChildren<QScrollArea*>()) scroll->setFocusPolicy(Qt::NoFocus);
    KeyboardWindow keyboard(page);
    ASSERT_TRUE(keyboard.active());
    auto* selector = page->findChild<LanguageSelector*>();
    auto* dropDown = selector->findChild<QComboBox*>();
    dropDown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropDown, Qt::Key_Space);
    ASSERT_TRUE(dropDown->view()->isVisible());
    drainEvents();  // the list's window becomes the active one
    QTest::keyClick(dropDown->view(), Qt::Key_Down);  // English, below 简体中文
    QTest::keyClick(dropDown->view(), Qt::Key_Return);
    // Both conditions are needed: a selector that is not saving may simply not have begun, so the
    // new language has to be in force as well.
    ASSERT_TRUE(pumpUntil([&] {
      return !selector->isSaving() && renderer.languageCode() == QStringLiteral("en");
    }));
    // Lets events queued by the end of the save run before the focus is judged.
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), dropDown);
  }
}

// Sending the reset code takes the keyboard off the fields while they are disabled; it lands on
// the code field after a sent code, on the button again after a failure.
TEST_F(SignedOutPagesTest, SendingTheResetCodeLeavesTheKeyboardWhereTheNextStepIs) {
  installKeyboardOwner();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "sent");
    if (fails) {
      // The answer is scripted for one request only, so a later request would be answered normally
      // again.
      server.script({.method = "POST", .path = "/api/v1/auth/forgot-password", .status = 503,
                     .body = "{}", .times = 1});
    }
    auto* page = new PasswordResetScreen(
        std::make_unique<PasswordResetRepository>(clock, server.baseUrl()), [] {}, [] {},
        renderer.language());
    KeyboardWindow keyboard(page);
    // The host is created with the window as its parent, so nothing here has to keep or delete it.
    new SnackBarHost(&keyboard.window, &clock);
    ASSERT_TRUE(keyboard.active());
    page->emailField()->setText(QStringLiteral("demo@ferrowyn.test"));
    page->sendCodeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->sendCodeButton(), Qt::Key_Space);
    ASSERT_TRUE(page->isBusy());
    ASSERT_TRUE(pumpUntil([&] { return !page->isBusy(); }));
    if (fails) {
      EXPECT_EQ(page->messageLine()->text(), QStringLiteral("密码找回服务暂不可用，请稍后再试。"));
      // The button is enabled again by now, so the user can repeat the request by pressing Space
      // once more.
      EXPECT_EQ(QApplication::focusWidget(), page->sendCodeButton());
      continue;
    }
    ASSERT_EQ(QApplication::focusWidget(), page->codeField()->edit());
    // The keys go to whatever has the focus, so the text arriving in the code field shows that the
    // field takes input again and is not merely marked as focused.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("135790"));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("135790"));
  }
}

// Registration's code button keeps the keyboard while its request runs; a sent code puts it in
// the code field, a failure leaves it on the button.
TEST_F(SignedOutPagesTest, SendingTheRegistrationCodeKeepsTheKeyboardOnTheButtonUntilItIsSent) {
  installKeyboardOwner();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "sent");
    if (fails) {
      server.script({.method = "POST", .path = "/api/v1/auth/registration-code", .status = 503,
                     .body = "{}", .times = 1});
    }
    auto* page = new RegisterScreen(*controller, [] {}, renderer.language(), &rig.ticker);
    KeyboardWindow keyboard(page);
    new SnackBarHost(&keyboard.window, &clock);
    ASSERT_TRUE(keyboard.active());
    page->emailField()->setText(QStringLiteral("new@ferrowyn.test"));
    page->codeButton()->setFocus(Qt::TabFocusReason);
    tapKey(Qt::Key_Space);
    ASSERT_TRUE(page->isRequestingCode());
    EXPECT_TRUE(isBusy(page->codeButton()));
    // Qt takes the focus from a widget that gets disabled, so the running request may mark this
    // button busy but must not disable it.
    EXPECT_EQ(QApplication::focusWidget(), page->codeButton()) << focusName();
    ASSERT_TRUE(pumpUntil([&] { return !page->isRequestingCode(); }));
    drainEvents();
    // A sent code moves the focus to the code field. The cast gives both branches the type
    // QWidget*.
    EXPECT_EQ(QApplication::focusWidget(),
              fails ? static_cast<QWidget*>(page->codeButton()) : page->codeField()->edit())
        << focusName();
  }
}

TEST_F(SignedOutPagesTest, SplashStatusesAndTheNoticeOnlyAfterANetworkFailure) {
  int asked = 0;
  int retries = 0;
  // Stands for the check whether recovery is needed: it counts its calls and answers no each time.
  auto ask = [&asked]() -> QCoro::Task<bool> {
    ++asked;
    co_return false;
  };
  // A second repository signs in and leaves its session in the shared store, where the
  // controller's own repository can find it.
  auto seeding = makeRepository();
  storeDemoSession(*seeding);
  // Stopped only after the sign-in, so that there is a session to restore but no server to confirm
  // it.
  server.stop();
  // The task is kept instead of being run to its end, so the page can be examined while the
  // restore is still under way; runTask finishes it below.
  auto restoring = controller->bootstrap();
  SplashScreen page(*controller, [&] { ++retries; }, ask, renderer.language(), &rig.ticker);
  EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("正在恢复登录状态…"));
  EXPECT_FALSE(page.retryButton()->isVisibleTo(&page));
  renderer.save(page, {1280, 720}, QStringLiteral("splash-restoring"));
  runTask(std::move(restoring));
  EXPECT_EQ(controller->state().status, AuthStatus::error);
  EXPECT_TRUE(page.retryButton()->isVisibleTo(&page));
  ASSERT_NE(page.notice(), nullptr);
  // The failure led to exactly one question. The answer was no, so the notice exists but stays
  // hidden.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(page.notice()->isNoticeVisible());
  renderer.save(page, {1280, 720}, QStringLiteral("splash-failed"));
  // The button only calls the page's callback, so the counter is all there is to check.
  page.retryButton()->click();
  EXPECT_EQ(retries, 1);
}

// In a window down to the runner's minimum size, in both languages, nothing scrolls sideways
// and no text is cut but with an ellipsis.
TEST_F(SignedOutPagesTest, ThePagesFitANarrowWindow) {
  const QSize narrowest(480, 520);
  for (const char* code : {"zh", "en"}) {
    renderer.setLanguage(QString::fromLatin1(code));
    LoginScreen login(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
    RegisterScreen registration(*controller, [] {}, renderer.language(), &rig.ticker);
    PasswordResetScreen reset(std::make_unique<PasswordResetRepository>(clock, server.baseUrl()),
                              [] {}, [] {}, renderer.language());
    SplashScreen splash(
        *controller, [] {}, []() -> QCoro::Task<bool> { co_return false; }, renderer.language(),
        &rig.ticker);
    const std::pair<const char*, QWidget*> pages[] = {
        {"login", &login}, {"register", &registration}, {"reset", &reset}, {"splash", &splash}};
    for (const auto& [name, page] : pages) {
      // The second, wider size checks that the layout also holds between the narrowest window and
      // the full one.
      for (const QSize size : {narrowest, QSize(720, 600)}) {
        SCOPED_TRACE(::testing::Message() << code << " " << name << " at " << size.width());
        renderer.render(*page, size);
        if (size == narrowest) renderer.save(*page, size, QStringLiteral("narrow-") + name);
        // Gives one line for each fault found, so an empty list means that the page fits, and a
        // failure prints them all.
        const QStringList faults = widthFaults(*page);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
      }
      page->hide();
    }
  }
}

TEST_F(SignedOutPagesTest, TheRecoveryCallWithoutAHandlerFailsQuietly) {
  InProcessMessengerPair pair;
  // Stays empty until the call has ended, which keeps "no answer yet" apart from the answer false.
  std::optional<bool> required;
  // The coroutine takes what it needs as parameters, not as captures, which would live only as
  // long as the lambda object. Both are references, so pair and required must outlive the call.
  auto check = [](BinaryMessenger& messenger, std::optional<bool>& out) -> QCoro::Task<void> {
    out = co_await tunnelRecoveryRequired(messenger);
  };
  check(pair.app_end(), required);
  // The runner's end has no handler for "vpn_client/vpn".
  ASSERT_TRUE(pumpUntil([&] {
    // Each turn also runs the messages waiting between the two ends, so that the call and its
    // reply can get through.
    pair.RunPending();
    return required.has_value();
  }));
  // With no handler at the other end the call gives false, that is, no recovery needed, and not an
  // exception.
  EXPECT_FALSE(*required);
}

// A refused sign-in leaves the keyboard nowhere (the form lets go of it at submit); the first Tab
// then starts at the top of the form, not at the language box at its foot.
TEST_F(SignedOutPagesTest, AfterARefusedSignInTheFirstTabReachesTheEmailField) {
  installKeyboardOwner();
  auto* page = new LoginScreen(*controller, [] {}, [] {}, renderer.language(), &rig.ticker);
  markKeyboardScope(page, KeyboardScope::page);  // as the navigator marks its pages
  KeyboardWindow keyboard(page);
  ASSERT_TRUE(keyboard.active());
  page->emailField()->setText(QStringLiteral("demo@ferrowyn.test"));
  page->passwordField()->setText(QStringLiteral("not-the-password"));
  page->passwordField()->edit()->setFocus(Qt::TabFocusReason);
  // Return in the password field submits the form, without the submit button being touched.
  tapKey(Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return controller->state().status == AuthStatus::error; }));
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << focusName();
  tapKey(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), page->emailField()->edit())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
      << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "");
  // The Return key sent one sign-in, and the Tab that followed must not have sent another.
  EXPECT_EQ(server.countOf("POST", kLogin), 1);
}

}  // namespace
}  // namespace ferrowyn::ui

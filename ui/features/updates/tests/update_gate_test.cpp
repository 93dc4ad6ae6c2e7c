/*
 * Drives the update gate, its dialog and the version panel together in a real window, with fakes
 * for the lifecycle, clock, store, release and browser. make() builds the window and runs the
 * start-up check, so values that should affect that check must be set before it. The tests then
 * trigger further checks by route changes, foreground changes or the button, drain the event loop
 * and look at the dialog, the snack bar, the fetch count or the opened addresses. The fetch count
 * matters because it tells a pending release offered again from one that was fetched anew.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/updates/presentation/update_gate.h"
#include "ui/features/updates/presentation/update_version_panel.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::FakeAppLifecycle;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::PageRenderer;

const QString kWebsite = QStringLiteral("https://ferrowyn.example");

// A gate in a window over a navigator with one page (holding the version panel), on a fake
// lifecycle, a fake clock and a release the test sets.
class UpdateGateTest : public ::testing::Test {
 protected:
  // Leaves the start-up check already run: with the default values the dialog is open on return.
  void make(const QString& language = QStringLiteral("zh")) {
    renderer = std::make_unique<PageRenderer>(language);
    window = std::make_unique<QWidget>();
    host = new SnackBarHost(window.get(), &clock);
    // Has no parent here; the gate's layout adopts it as the gate's child widget.
    auto* navigator = new Navigator();
    navigator->setRootPage(QStringLiteral("login"), [this] {
      auto* page = new QWidget();
      auto* column = new QVBoxLayout(page);
      column->addStretch(1);
      // Built before it is placed, as pages are.
      panel = new UpdateVersionPanel(renderer->language(), page);
      column->addWidget(panel);
      return page;
    });
    // The navigator is passed twice, once as the child to show and once as the place for dialogs
    // and snack bars.
    gate = new UpdateGate(
        UpdateGateSettings{
            UpdateController::Collaborators{
                [] { return InstalledVersion{QStringLiteral("1.0.0"), 20}; },
                [this] { return fetch(this); }, &store,
                [this] { return clock.nowUtc().toLocalTime(); }},
            lifecycle, renderer->language(), kWebsite,
            [this](const QUrl& address) {
              // Records the address and answers as the test chose, so no browser is started.
              opened.push_back(address.toString());
              return browserOpens;
            },
            [this] { return permitted; }},
        navigator, navigator, window.get());
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(gate);
    window->resize(1280, 720);
    window->show();
    // The gate's constructor only queued its first check; this runs it.
    drainEvents();
  }

  // A static function taking the fixture as a parameter, because parameters are copied into the
  // coroutine's frame. A capturing lambda that was itself the coroutine would lose its captures if
  // the lambda object went away while the fetch was suspended.
  static QCoro::Task<AppRelease> fetch(UpdateGateTest* test) {
    ++test->fetches;
    // With hold set the fetch waits here, and it reads fetchFails and releaseCode only afterwards,
    // so a test can still choose the outcome while the check runs.
    if (test->hold) co_await test->hold->wait();
    if (test->fetchFails) throw std::runtime_error("offline");
    co_return AppRelease{QStringLiteral("1.1.0"), test->releaseCode,
                         {QStringLiteral("更快的连接。"), QStringLiteral("Fixes.")}};
  }

  // The gate defers this check by a turn, so the event loop has to run before anything can be
  // seen.
  void routeChanged() {
    gate->notifyRouteChanged();
    drainEvents();
  }
  // Null when no overlay layer exists yet or the top dialog is of another kind.
  AlertDialog* dialog() {
    OverlayLayer* layer = OverlayLayer::find(window.get());
    return layer ? qobject_cast<AlertDialog*>(layer->topDialog()) : nullptr;
  }
  // Matches the text exactly and passes over hidden buttons.
  static QPushButton* button(QWidget* on, const QString& text) {
    for (auto* b : on->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
  }
  // The ASSERT macros leave only this helper, not the calling test, so a caller goes on after a
  // failure here.
  void answer(const QString& text) {
    ASSERT_NE(dialog(), nullptr);
    QPushButton* b = button(dialog(), text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    b->click();
    drainEvents();
  }

  // The clock, store, lifecycle and renderer stand before the window, so they are destroyed after
  // it, while its widgets may still refer to them.
  FakeClock clock;
  FakeSecureStore store;
  FakeAppLifecycle lifecycle;
  std::unique_ptr<PageRenderer> renderer;
  std::unique_ptr<QWidget> window;
  SnackBarHost* host = nullptr;
  // Owned by the window through Qt's parent chain, so it must not be deleted here.
  UpdateGate* gate = nullptr;
  UpdateVersionPanel* panel = nullptr;

  int64_t releaseCode = 21;
  bool fetchFails = false;
  // Empty means that fetches finish without waiting.
  std::optional<Completer<void>> hold;
  int fetches = 0;
  bool permitted = true;
  bool browserOpens = true;
  std::vector<QString> opened;
};

// The start-up check and the first route change are stopped by permitted, the second route change
// by the background state. Each stops before the fetch, so the count stays 0 until the return to
// the foreground, which starts a check by itself.
TEST_F(UpdateGateTest, NothingIsCheckedOverTheSplashPageOrInTheBackground) {
  permitted = false;
  make();
  routeChanged();
  EXPECT_EQ(fetches, 0);

  lifecycle.setResumed(false);
  permitted = true;
  routeChanged();
  EXPECT_EQ(fetches, 0) << "in the background";

  lifecycle.setResumed(true);
  drainEvents();
  EXPECT_EQ(fetches, 1);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->accessibleName(), QStringLiteral("发现新版本 1.1.0"));
}

// The dialog is shown three times: at start-up, after a route change and on return to the
// foreground. The fetch count stays at 1 because the gate keeps the release pending after each
// close without an answer.
TEST_F(UpdateGateTest, ADialogClosedOutsideItsButtonsComesBackWithoutANewFetch) {
  make();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(fetches, 1);
  const auto texts = dialog()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* label) {
    return label->text() ==
           QStringLiteral("澜帆已有新版本，可前往官网下载更新。\n\n更快的连接。\n\nFixes.");
  }));
  renderer->save(*window, {1280, 720}, QStringLiteral("update-dialog"));
  // Closes the dialog without a button, so the gate receives no answer, which differs from
  // answering "稍后".
  dialog()->dismiss();
  drainEvents();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(gate->hasPendingUpdate());

  routeChanged();
  ASSERT_NE(dialog(), nullptr) << "the next route change offers it again";
  dialog()->dismiss();
  drainEvents();
  // Not while in the background; on return to the foreground.
  lifecycle.setResumed(false);
  // This trigger is refused by the gate's foreground test and leaves the pending release untouched
  // for the next one.
  routeChanged();
  EXPECT_EQ(dialog(), nullptr);
  lifecycle.setResumed(true);
  drainEvents();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(fetches, 1);
  EXPECT_FALSE(store.contains(UpdateController::kDismissalKey)) << "no answer, no dismissal";
}

// Compares the dialog's pointer before and after the switch, since closing and reopening it would
// also show English texts.
TEST_F(UpdateGateTest, TheOpenDialogFollowsALanguageSwitch) {
  make();
  AlertDialog* open = dialog();
  ASSERT_NE(open, nullptr);
  renderer->setLanguage(QStringLiteral("en"));
  drainEvents();
  ASSERT_EQ(dialog(), open) << "the same dialog stays open";
  EXPECT_EQ(open->accessibleName(), QStringLiteral("New version 1.1.0 available"));
  const auto texts = open->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* label) {
    return label->text() == QStringLiteral("New version 1.1.0 available");
  }));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* label) {
    return label->text() ==
           QStringLiteral("A new version of Ferrowyn is available. Download it from the official "
                          "website.\n\n更快的连接。\n\nFixes.");
  })) << "the notes stay as the website wrote them";
  for (const QString& name : {QStringLiteral("Later"), QStringLiteral("Download from website")}) {
    QPushButton* b = button(open, name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    EXPECT_EQ(b->accessibleName(), name);
  }
  // The old label must be gone, not merely joined by a new button.
  EXPECT_EQ(button(open, QStringLiteral("稍后")), nullptr);
  EXPECT_EQ(open->height(), open->heightForWidth(open->width())) << "placed for its new texts";
  renderer->save(*window, {1280, 720}, QStringLiteral("update-dialog-switched"));

  // The address is built when the button is pressed, so it follows the new language although the
  // dialog was opened in Chinese.
  answer(QStringLiteral("Download from website"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QStringLiteral("https://ferrowyn.example/en#download"));
}

// Seven hours pass the six-hour throttle, so the second fetch does take place, but the day-long
// dismissal keeps its result quiet. The manual check makes a third fetch and ignores the
// dismissal.
TEST_F(UpdateGateTest, LaterPutsTheVersionOffButAManualCheckOffersItAgain) {
  make();
  answer(QStringLiteral("稍后"));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(store.contains(UpdateController::kDismissalKey));
  EXPECT_TRUE(opened.empty());

  clock.advance(7h);  // past the throttle, within the day
  routeChanged();
  EXPECT_EQ(fetches, 2);
  EXPECT_EQ(dialog(), nullptr);

  gate->checkManually();
  drainEvents();
  EXPECT_EQ(fetches, 3);
  EXPECT_NE(dialog(), nullptr);
}

// Release 20 equals the installed build, so no dialog gets in the way. The fetches are start-up,
// manual, automatic after seven hours, and manual again; only the two manual ones may show a
// message.
TEST_F(UpdateGateTest, ManualChecksReportEveryOutcomeAndAutomaticOnesStayQuiet) {
  releaseCode = 20;
  make();
  EXPECT_EQ(fetches, 1);
  EXPECT_FALSE(host->isShowing());

  gate->checkManually();
  drainEvents();
  EXPECT_EQ(host->currentMessage(), QStringLiteral("已是最新版本"));
  // Removes the first message, so that the later check for silence cannot see it.
  host->clear();

  fetchFails = true;
  clock.advance(7h);
  routeChanged();
  EXPECT_EQ(fetches, 3);
  EXPECT_FALSE(host->isShowing()) << "an automatic failure is silent";
  gate->checkManually();
  drainEvents();
  EXPECT_EQ(host->currentMessage(), QStringLiteral("暂时无法检查更新，请稍后重试"));
}

TEST_F(UpdateGateTest, TheVersionPanelFollowsTheGatesController) {
  // Set before make(), so the start-up check is still waiting when the panel is examined.
  hold.emplace();
  make();
  // The installed version is known once the first check has ended.
  EXPECT_EQ(panel->versionLabel()->text(), QStringLiteral("澜帆 VPN"));
  EXPECT_EQ(panel->checkButton()->text(), QStringLiteral("正在检查…"));
  EXPECT_TRUE(isBusy(panel->checkButton()));
  // Takes effect for the fetch already under way, which reads it after the wait; no dialog opens
  // as a result.
  releaseCode = 20;
  hold->complete();
  drainEvents();
  EXPECT_EQ(panel->versionLabel()->text(), QStringLiteral("当前版本 1.0.0"));
  EXPECT_EQ(panel->checkButton()->text(), QStringLiteral("检查更新"));
  ASSERT_FALSE(isBusy(panel->checkButton()));
  ASSERT_TRUE(panel->checkButton()->isEnabled());
  // Without a completer the next fetch finishes at once.
  hold.reset();
  panel->checkButton()->click();
  drainEvents();
  EXPECT_EQ(fetches, 2);
  EXPECT_EQ(host->currentMessage(), QStringLiteral("已是最新版本"));

  // No events are drained afterwards: the panel must update directly from the language's change
  // signal.
  renderer->setLanguage(QStringLiteral("en"));
  EXPECT_EQ(panel->versionLabel()->text(), QStringLiteral("Current version 1.0.0"));
  EXPECT_EQ(panel->checkButton()->text(), QStringLiteral("Check for updates"));

  // Without a gate above it: only the product name.
  UpdateVersionPanel alone(renderer->language());
  // Showing it repeats the search for a gate, which fails again as it has no parent.
  alone.show();
  EXPECT_EQ(alone.versionLabel()->text(), QStringLiteral("Ferrowyn VPN"));
  EXPECT_FALSE(alone.checkButton()->isVisible());
}

// With the keyboard alone: 检查更新 keeps the keyboard while its check runs, and the keyboard
// passes through nothing else on the way.
TEST_F(UpdateGateTest, TheKeyboardStaysOnTheCheckButtonWhileItChecks) {
  installKeyboardOwner();
  // With no newer release the start-up check opens no dialog that would take the focus.
  releaseCode = 20;
  make();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ASSERT_FALSE(isBusy(panel->checkButton()));
  QList<QWidget*> reached;
  const QMetaObject::Connection recording = QObject::connect(
      qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) { reached.append(now); });
  panel->checkButton()->setFocus(Qt::TabFocusReason);
  // Drops the move onto the button itself, so the list holds only what happens during the check.
  reached.clear();

  // Set after the start-up check, so that only the check started by the key waits.
  hold.emplace();
  testing::tapKey(Qt::Key_Return);
  ASSERT_EQ(fetches, 2);
  EXPECT_TRUE(isBusy(panel->checkButton()));
  EXPECT_EQ(QApplication::focusWidget(), panel->checkButton()) << testing::focusName();
  hold->complete();
  drainEvents();
  EXPECT_EQ(host->currentMessage(), QStringLiteral("已是最新版本"));
  EXPECT_FALSE(isBusy(panel->checkButton()));
  EXPECT_EQ(QApplication::focusWidget(), panel->checkButton()) << testing::focusName();
  // The focus may not even leave and come back, which comparing the focus widget before and after
  // would miss.
  EXPECT_TRUE(reached.isEmpty()) << reached.size() << " moves of the keyboard";
  // The recorder refers to a local list and is connected to the application object, which outlives
  // this test, so it has to be removed here.
  QObject::disconnect(recording);
}

// One run of the download test: the interface language, whether the browser opens, and the address
// expected in both outcomes.
struct DownloadCase {
  const char* language;
  bool browserOpens;
  const char* address;
};

class UpdateDownloadTest : public UpdateGateTest,
                           public ::testing::WithParamInterface<DownloadCase> {};

// The same address must reach the browser and, if that fails, the clipboard. The dismissal is
// recorded either way, since the gate stores it before trying the browser.
TEST_P(UpdateDownloadTest, TheDownloadPageOpensOrItsExactAddressCanBeCopied) {
  const DownloadCase c = GetParam();
  browserOpens = c.browserOpens;
  make(QString::fromLatin1(c.language));
  renderer->save(*window, {1280, 720}, QStringLiteral("update-dialog"));
  answer(QString::fromLatin1(c.language) == QLatin1String("en")
             ? QStringLiteral("Download from website")
             : QStringLiteral("前往官网下载"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QString::fromLatin1(c.address));
  EXPECT_TRUE(store.contains(UpdateController::kDismissalKey));
  if (c.browserOpens) {
    EXPECT_FALSE(host->isShowing());
    return;
  }
  EXPECT_EQ(host->currentMessage(),
            i18n::tr(QStringLiteral("无法打开浏览器，请复制官网地址后访问")));
  // An hour on the fake clock would have ended a message with an ordinary time limit.
  clock.advance(1h);
  ASSERT_TRUE(host->isShowing()) << "it stays until dismissed";
  renderer->save(*window, {1280, 720}, QStringLiteral("update-browser-failed"));
  // Emptied first, so text left by an earlier case cannot pass for a successful copy.
  QGuiApplication::clipboard()->clear();
  QPushButton* copy = button(host, i18n::tr(QStringLiteral("复制地址")));
  ASSERT_NE(copy, nullptr);
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(c.address));
}

// Pairs both languages with both browser outcomes, as the language changes the path: /#download
// for Chinese, /en#download for English.
INSTANTIATE_TEST_SUITE_P(
    Languages, UpdateDownloadTest,
    ::testing::Values(DownloadCase{"zh", true, "https://ferrowyn.example/#download"},
                      DownloadCase{"en", true, "https://ferrowyn.example/en#download"},
                      DownloadCase{"zh", false, "https://ferrowyn.example/#download"},
                      DownloadCase{"en", false, "https://ferrowyn.example/en#download"}));

}  // namespace
}  // namespace ferrowyn::ui

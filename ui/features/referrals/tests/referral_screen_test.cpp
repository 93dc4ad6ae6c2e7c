/*
 * Drives the referral page through whole loads, once in Chinese and once in English. Each load the
 * page asks for waits on a fresh gate; a test completes or fails that gate, drains the event loop
 * so the waiting coroutine goes on, and then looks at the page. The load counter shows whether a
 * trigger was taken or swallowed. Answers are built by the real JSON reader, so the rows also
 * cover what it does with missing and unreadable expiries.
 */
#include "ui/features/referrals/presentation/referral_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <stdexcept>

#include "ui/core/async/completer.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/widgets/pull_to_refresh_area.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::drainEvents;
using testing::PageRenderer;

// Dates on the page are local; the test fixes the zone.
const bool kZoneSet = [] {
  // Runs while static objects are set up, before main and so before the tests convert a time. The
  // dates expected below count on UTC+8.
  qputenv("TZ", "Asia/Shanghai");
  return true;
}();

// Rows take the three samples in turn: 2 gives the first two, 150 gives fifty of each. The second
// sample has no new expiry and the third an unreadable one, so both rows lack the expiry line.
ReferralSummary summaryWith(int rewards) {
  Json json = Json::parse(R"({"code":"5A1B2C3D4E5F6071","pending":2,"qualified":1,"rewarded":1,
    "total_days":10,"monthly_days":7,"monthly_limit":30,"inviter_days":7,"invitee_days":3,
    "rewards":[]})");
  const Json samples[] = {
      Json::parse(R"({"role":"inviter","days":3,"status":"granted",
                      "created_at":"2026-12-01T08:00:00Z","new_expiry":"2027-01-20T08:00:00Z"})"),
      Json::parse(R"({"role":"invitee","days":0,"status":"expired",
                      "created_at":"2026-11-01T01:02:03Z"})"),
      Json::parse(R"({"role":"inviter","days":7,"status":"capped",
                      "created_at":"2026-10-01T08:00:00Z","new_expiry":"soon"})"),
  };
  for (int i = 0; i < rewards; ++i) json["rewards"].push_back(samples[i % 3]);
  return ReferralSummary::fromJson(json);
}

// Takes the gate by value, so it lives in the coroutine's frame when the fixture's member is
// replaced by the next load. The copies share one outcome: completing the fixture's gate wakes
// this wait.
QCoro::Task<ReferralSummary> answeredLater(Completer<ReferralSummary> gate) {
  co_return co_await gate.wait();
}

QStringList shownTexts(QWidget& page) {
  QStringList texts;
  for (auto* label : page.findChildren<QLabel*>()) {
    // isVisibleTo judges relative to the page, so labels count even when the page itself is not
    // shown, while those on the stack's other pages drop out.
    if (label->isVisibleTo(&page) && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

void pullDown(PullToRefreshArea& area) {
  QWidget* viewport = area.viewport();
  const QPointF at(viewport->width() / 2.0, 40);
  for (int i = 0; i < 2; ++i) {
    // One wheel step of 120 upwards; two of them at the top of the list are enough to ask for a
    // refresh.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
  }
}

class ReferralScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The page refers to the language and the ticker held by the fixture, so a test must let it go
  // before the fixture ends.
  std::unique_ptr<ReferralScreen> open() {
    auto page = std::make_unique<ReferralScreen>(
        [this] {
          ++loads;
          // From here on the member belongs to the latest load; an earlier one can no longer be
          // answered through it.
          gate = Completer<ReferralSummary>();
          return answeredLater(gate);
        },
        [] {}, renderer.language(), &rig.ticker);
    renderer.render(*page, {1280, 720});
    return page;
  }

  bool zh() const { return QString::fromLatin1(GetParam()) == "zh"; }

  PageRenderer renderer{QString::fromLatin1(GetParam())};
  testing::TickerRig rig;
  int loads = 0;
  Completer<ReferralSummary> gate;
};

TEST_P(ReferralScreenTest, TheSummaryWithItsRewardRows) {
  ASSERT_TRUE(kZoneSet);
  auto page = open();
  EXPECT_TRUE(page->isLoading());
  EXPECT_TRUE(isBusy(page->refreshButton()));
  gate.complete(summaryWith(3));
  drainEvents();
  EXPECT_FALSE(isBusy(page->refreshButton()));
  EXPECT_EQ(page->rewardRowCount(), 3);
  renderer.save(*page, {1280, 720}, QStringLiteral("referrals"));
  renderer.save(*page, {720, 540}, QStringLiteral("referrals-small"));
  // The literal texts are Chinese; the English run ends after the row count and the rendered
  // pages.
  if (!zh()) return;
  const QStringList texts = shownTexts(*page);
  // In UTC+8 the first sample's 08:00:00Z reads 16:00:00. The second sample's 01:02:03Z reads
  // 09:02:03 and has no day prefix, because its days are 0.
  for (const char* expected :
       {"好友填写邀请码并完成注册后，你获赠 7 天，好友额外获赠 3 天。", "待达标 2 人",
        "累计获赠 10 天", "本月邀请奖励 7 / 30 天", "邀请好友 · 已到账",
        "+3 天 · 2026-12-01 16:00:00", "发放后到期：2027-01-20 16:00:00",
        "受邀首付 · expired",   // an unknown status shows as it came
        "2026-11-01 09:02:03",  // no days: only the date
        "邀请好友 · 邀请人本月奖励已达上限"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  const auto thirdLines = std::count_if(texts.begin(), texts.end(), [](const QString& t) {
    return t.startsWith(QStringLiteral("发放后到期"));
  });
  EXPECT_EQ(thirdLines, 1) << "no third line without a readable new expiry";
}

TEST_P(ReferralScreenTest, MoreThanAHundredRecordsAreAllShown) {
  auto page = open();
  // Goes past the 100 named in the list's heading, so a cap on the rows would show here.
  gate.complete(summaryWith(150));
  drainEvents();
  EXPECT_EQ(page->rewardRowCount(), 150);
}

TEST_P(ReferralScreenTest, PullingWhileALoadRunsStartsNoSecondLoad) {
  auto page = open();
  gate.complete(summaryWith(0));
  drainEvents();
  ASSERT_NE(page->list(), nullptr);
  ASSERT_EQ(loads, 1);
  pullDown(*page->list());
  EXPECT_EQ(loads, 2) << "an empty list can still be pulled";
  EXPECT_TRUE(page->isLoading());
  pullDown(*page->list());
  page->refreshButton()->click();
  EXPECT_EQ(loads, 2);
  gate.complete(summaryWith(1));
  drainEvents();
  EXPECT_FALSE(page->isLoading());
  EXPECT_EQ(page->rewardRowCount(), 1);
}

TEST_P(ReferralScreenTest, AFailedReloadReplacesTheSummaryWithTheFailureText) {
  auto page = open();
  gate.complete(summaryWith(2));
  drainEvents();
  page->refreshButton()->click();
  gate.fail(std::make_exception_ptr(std::runtime_error("Malformed referral summary.")));
  drainEvents();
  EXPECT_FALSE(page->summary());
  EXPECT_EQ(page->errorText(), i18n::tr(QStringLiteral("暂时无法读取邀请奖励，请稍后重试。")));
  EXPECT_TRUE(page->retryButton()->isVisibleTo(page.get()));
  renderer.save(*page, {720, 540}, QStringLiteral("referrals-failed"));
  page->retryButton()->click();
  EXPECT_EQ(loads, 3);
}

// The failure line is heard once for each failed load the user started, in the page's language,
// and not again when the language changes.
TEST_P(ReferralScreenTest, AFailedSummaryIsHeardOnceInThePagesLanguage) {
  // In place before the page opens, so nothing announced by the first load is missed.
  testing::AnnouncementWatch watch;
  auto page = open();
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  const QString failure = i18n::tr(QStringLiteral("暂时无法读取邀请奖励，请稍后重试。"));
  EXPECT_EQ(watch.heard(), QStringList{failure});
  // The expected text above comes from the same lookup the page uses, so only these literals prove
  // the wording in each language.
  EXPECT_EQ(failure,
            zh() ? QStringLiteral("暂时无法读取邀请奖励，请稍后重试。")
                 : QStringLiteral("Couldn't load referral rewards. Please try again later."));

  // Away and back again: the error label is filled twice more and ends in the first language, and
  // a repeated announcement would raise the count.
  renderer.setLanguage(zh() ? QStringLiteral("en") : QStringLiteral("zh"));
  drainEvents();
  renderer.setLanguage(QString::fromLatin1(GetParam()));
  drainEvents();
  EXPECT_EQ(watch.heard().size(), 1) << "a language switch sets the line again unheard";

  page->retryButton()->click();
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  EXPECT_EQ(watch.heard(), (QStringList{failure, failure}));
}

TEST_P(ReferralScreenTest, CopiesTheCodeAndTheInvitation) {
  auto page = open();
  gate.complete(summaryWith(0));
  drainEvents();
  QGuiApplication::clipboard()->clear();
  page->copyCodeButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "5A1B2C3D4E5F6071");
  SnackBarHost* host = SnackBarHost::find(page.get());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->currentMessage(), i18n::tr(QStringLiteral("已复制")));

  page->copyInvitationButton()->click();
  const QString invitation = QGuiApplication::clipboard()->text();
  EXPECT_EQ(invitation, page->invitationText());
  const QStringList lines = invitation.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  if (zh()) {
    EXPECT_EQ(lines[0], "邀请你使用澜帆 VPN！我的邀请码：5A1B2C3D4E5F6071");
    EXPECT_TRUE(lines[1].startsWith("下载客户端：") && lines[1].endsWith("/#download"));
    // The invitee's 3 days come before the inviter's 7; swapped arguments would fail here.
    EXPECT_TRUE(lines[2].contains("你可额外获赠 3 天，我可获赠 7 天"));
  } else {
    EXPECT_EQ(lines[0], "Join me on Ferrowyn VPN! My referral code: 5A1B2C3D4E5F6071");
    EXPECT_TRUE(lines[1].endsWith("/en/#download"));
    EXPECT_TRUE(lines[2].contains("get 3 extra days, while I get 7 days"));
  }
}

TEST_P(ReferralScreenTest, AClipboardThatKeepsAnotherTextShowsTheFailure) {
  auto page = open();
  gate.complete(summaryWith(0));
  drainEvents();
  // Another program takes the clipboard back as soon as anything is put there.
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString theirs = QStringLiteral("kept by another program");
  const QMetaObject::Connection owner = QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
    // Setting the text fires dataChanged again; the comparison ends that after one extra round.
    if (clipboard->text() != theirs) clipboard->setText(theirs);
  });
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(page->copyCodeButton()),
        static_cast<QAbstractButton*>(page->copyInvitationButton())}) {
    SCOPED_TRACE(button->accessibleName().toStdString());
    button->click();
    EXPECT_EQ(clipboard->text(), theirs);
    SnackBarHost* host = SnackBarHost::find(page.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->currentMessage(), i18n::tr(QStringLiteral("复制失败，请长按邀请码复制。")));
    // Cleared so the second button has to bring up its own message rather than pass on the first
    // one's.
    host->clear();
  }
  // The handler holds references to locals of this test, while the clipboard lives as long as the
  // application.
  QObject::disconnect(owner);
}

// With the keyboard alone: Refresh keeps the keyboard while it waits, and the keyboard passes
// through nothing else; a copy button that has it when the summary comes again hands it to the
// new copy button in its place.
TEST_P(ReferralScreenTest, TheKeyboardStaysWhereItWasThroughAReload) {
  installKeyboardOwner();
  auto page = open();
  gate.complete(summaryWith(2));
  drainEvents();
  // Keyboard focus is only given in an active window, so the page is really shown and waited for.
  page->show();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  QList<QPointer<QWidget>> reached;
  const QMetaObject::Connection recording =
      QObject::connect(qApp, &QApplication::focusChanged,
                       [&](QWidget*, QWidget* now) { reached.append(QPointer<QWidget>(now)); });

  page->refreshButton()->setFocus(Qt::TabFocusReason);
  // Drops the entry made by setFocus itself, leaving just what the reload causes.
  reached.clear();
  testing::tapKey(Qt::Key_Return);
  ASSERT_EQ(loads, 2);
  EXPECT_TRUE(isBusy(page->refreshButton()));
  testing::tapKey(Qt::Key_Return);  // pressed again while it waits
  gate.complete(summaryWith(2));
  drainEvents();
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(QApplication::focusWidget(), page->refreshButton()) << testing::focusName();
  // Holds although the answer rebuilt the list: the focus was in the top bar, outside what was
  // replaced.
  EXPECT_TRUE(reached.isEmpty()) << "the keyboard went through "
                                 << (reached.isEmpty() || reached[0].isNull()
                                         ? std::string("(nowhere, or a control now gone)")
                                         : reached[0]->accessibleName().toStdString());

  page->copyCodeButton()->setFocus(Qt::TabFocusReason);
  pullDown(*page->list());
  ASSERT_EQ(loads, 3);
  // Taken before the answer; the pointer goes null once the old button is deleted, which tells a
  // rebuilt button from one that was kept.
  const QPointer<QToolButton> before = page->copyCodeButton();
  gate.complete(summaryWith(1));
  drainEvents();
  ASSERT_TRUE(before.isNull()) << "the summary was built again";
  EXPECT_EQ(QApplication::focusWidget(), page->copyCodeButton()) << testing::focusName();
  // The handler writes to reached, so it must go before this test's locals do.
  QObject::disconnect(recording);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReferralScreenTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui

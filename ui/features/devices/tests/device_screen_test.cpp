/*
 * Drives DeviceScreen through loads, removals, language switches and keyboard use, with no server
 * behind it. The fixture's two callbacks count or record each call and return a coroutine that
 * waits on a gate, and the test then completes or fails that gate to choose the answer and its
 * moment. drainEvents follows so that the waiting page code runs before anything is checked. A new
 * call replaces the gate, so a test must answer a load before it starts the next. The
 * parameterized tests run in Chinese and in English and mostly find texts through i18n::tr.
 */
#include "ui/features/devices/presentation/device_screen.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "ui/core/async/completer.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/accessibility/kit_accessibility.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/testing/width_faults.h"
#include "ui/shared/widgets/badge_label.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::drainEvents;
using testing::PageRenderer;

// Set during static initialization, before a test formats a date, so local times are at UTC+8 and
// 01:05Z shows as 09:05. The tests with fixed times assert this value first.
const bool kZoneSet = [] {
  qputenv("TZ", "Asia/Shanghai");
  return true;
}();

// Three devices against a limit of two. Tests address the cards by index: 0 is this installation,
// with an id longer than the 8 characters shown; 1 has an id of exactly 8; 2 has a blank name and
// a removal still pending. Only the first has a last-seen time.
DeviceSnapshot threeOverTwo() {
  return DeviceSnapshot::fromJson(Json::parse(R"({"max_devices":2,"devices":[
    {"device_id":"0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a","device_name":"windows 设备",
     "is_current":true,"created_at":"2026-12-01T01:05:00Z","last_seen_at":"2026-12-16T03:00:00Z"},
    {"device_id":"a1b2c3d4","device_name":"iPhone","created_at":"2026-11-20T08:00:00Z"},
    {"device_id":"old-laptop-000042","device_name":"  ","removal_pending":true}]})"));
}

// Names as real machines carry them: two that fit one line beside their button at 1280 x 720, a
// host name of 120 characters without a break and a Chinese name of 64 characters; one over the
// limit, so the header warns.
const char* const kLongNames[] = {
    "Office workstation, Shanghai branch, 3rd floor",
    "Living-room MacBook Pro (16-inch, 2023 model)",
    "DESKTOP-ABCDEFGHJKLMNPQRSTUVWXYZ0123456789ABCDEFGHJKLMNPQRSTUVWXYZ0123456789ABCDEFGHJKLMNPQRST"
    "UVWXYZ0123456789ABCDEFGHJK",
    "上海办公室三楼东侧会议室旁边那台研发部门共用的联想专业工作站笔记本电脑，请勿带离公司，如需借"
    "用请先联系行政部门登记并签字确认谢谢",
};

// The ids run from device-1 to device-4, and the limit of 3 puts the list one over. Braced
// initializers are evaluated left to right, so ++n has already run when n == 1 is read, which
// makes the first device the current one.
DeviceSnapshot longNames() {
  Json devices = Json::array();
  int n = 0;
  for (const char* name : kLongNames) {
    devices.push_back({{"device_id", "device-" + std::to_string(++n)},
                       {"device_name", name},
                       {"is_current", n == 1},
                       {"created_at", "2026-12-01T01:05:00Z"}});
  }
  return DeviceSnapshot::fromJson(Json{{"max_devices", 3}, {"devices", devices}});
}

// The gate is taken by value, so it lives in the coroutine's frame and stays valid after the
// fixture assigns a new one to loadGate.
QCoro::Task<DeviceSnapshot> listedLater(Completer<DeviceSnapshot> gate) {
  co_return co_await gate.wait();
}
QCoro::Task<void> removedLater(Completer<void> gate) { co_await gate.wait(); }

// isVisibleTo asks whether a label would show if the page did, so this also works for a page that
// was rendered but never shown as a window.
QStringList shownTexts(QWidget& page) {
  QStringList texts;
  for (auto* label : page.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&page) && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

// The parameter is the language code. The page's callbacks capture the fixture, so a page must not
// outlive it; each test holds its page in a local variable.
class DeviceScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Returns the page with its first load still waiting, which lets a test choose the first answer.
  // That load counts as 1 in loads.
  std::unique_ptr<DeviceScreen> open() {
    auto page = std::make_unique<DeviceScreen>(
        [this] {
          ++loads;
          // A gate gives one answer, so each load gets its own, and loadGate refers to the latest
          // load.
          loadGate = Completer<DeviceSnapshot>();
          return listedLater(loadGate);
        },
        [this](BoundDevice device) {
          removed.append(device.deviceId);
          removeGate = Completer<void>();
          return removedLater(removeGate);
        },
        [] {}, renderer.language(), &rig.ticker);
    renderer.render(*page, {1280, 720});
    return page;
  }

  // Presses a button of the open dialog by its label.
  bool answerDialog(DeviceScreen& page, const QString& label) {
    // Returns false when no dialog is open or no button carries the label, so callers assert on
    // the result. The match is on the accessible name, not on the painted text.
    OverlayLayer* layer = OverlayLayer::find(&page);
    if (layer == nullptr || layer->topDialog() == nullptr) return false;
    for (auto* button : layer->topDialog()->findChildren<QPushButton*>()) {
      if (button->accessibleName() == label) {
        button->click();
        drainEvents();
        return true;
      }
    }
    return false;
  }

  // The usual starting point: three cards shown, loads at 1 and nothing in progress.
  std::unique_ptr<DeviceScreen> loaded() {
    auto page = open();
    loadGate.complete(threeOverTwo());
    drainEvents();
    return page;
  }

  PageRenderer renderer{QString::fromLatin1(GetParam())};
  testing::TickerRig rig;
  int loads = 0;
  Completer<DeviceSnapshot> loadGate;
  Completer<void> removeGate;
  QStringList removed;
};

TEST_P(DeviceScreenTest, OverTheLimitWithTheCardsDetails) {
  ASSERT_TRUE(kZoneSet);
  auto page = loaded();
  ASSERT_EQ(page->removeButtons().size(), 3);
  renderer.save(*page, {1280, 720}, QStringLiteral("devices-over-limit"));
  renderer.save(*page, {720, 540}, QStringLiteral("devices-over-limit-small"));
  // Both languages produce the pictures, but the literal texts below are Chinese, so the English
  // run ends here.
  if (QString::fromLatin1(GetParam()) != "zh") return;
  const QStringList texts = shownTexts(*page);
  for (const char* expected :
       {"已绑定 3 / 2 台", "当前绑定数量超过上限，请自行移除旧设备。已有设备不会被随机移除。",
        "当前设备", "标识：4d3c2b1a", "标识：a1b2c3d4", "绑定时间：2026-12-01 09:05",
        "最近记录：暂无记录", "设备", "移除未完成，仍占用名额"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  // One of the devices is this installation, so the note that it is not bound must be absent.
  EXPECT_FALSE(texts.contains("本机尚未绑定 VPN，将在有可用名额时随首次连接绑定。"));
  EXPECT_EQ(page->removeButtons()[2]->text(), "重试移除");
}

TEST_P(DeviceScreenTest, AtTheLimitAndEmpty) {
  auto page = open();
  // Dropping the last device leaves 2 of 2. Being exactly at the limit must still give the
  // ordinary explanation, not the warning for being over it.
  DeviceSnapshot atLimit = threeOverTwo();
  atLimit.devices.removeLast();
  loadGate.complete(atLimit);
  drainEvents();
  const QString underLimit =
      i18n::tr(QStringLiteral("设备名额用满后，新设备仍可登录查看账户，需先移除旧设备才能连接 "
                              "VPN。卸载重装可能产生新的设备标识。"));
  EXPECT_TRUE(shownTexts(*page).contains(underLimit));

  // The click calls the loader before it returns, so loadGate on the next line is already the new
  // load's gate.
  page->refreshButton()->click();
  loadGate.complete(DeviceSnapshot{2, {}});
  drainEvents();
  const QStringList texts = shownTexts(*page);
  EXPECT_TRUE(texts.contains(
      i18n::tr(QStringLiteral("本机尚未绑定 VPN，将在有可用名额时随首次连接绑定。"))));
  EXPECT_TRUE(texts.contains(i18n::tr(QStringLiteral("暂无绑定设备，首次连接 VPN 时绑定。"))));
}

TEST_P(DeviceScreenTest, AFailedLoadKeepsTheEarlierSnapshot) {
  auto page = loaded();
  page->refreshButton()->click();
  EXPECT_TRUE(isBusy(page->refreshButton()));
  // The exception's own text must not reach the page; a fixed, translated sentence is expected
  // instead.
  loadGate.fail(std::make_exception_ptr(std::runtime_error("Malformed device list.")));
  drainEvents();
  ASSERT_TRUE(page->snapshot());
  EXPECT_EQ(page->snapshot()->devices.size(), 3);
  EXPECT_EQ(page->errorText(), i18n::tr(QStringLiteral("暂时无法读取设备，请检查网络后重试。")));
  EXPECT_TRUE(page->reloadButton()->isVisibleTo(page.get()));
  page->reloadButton()->click();
  // Opening, Refresh and Reload make three loads.
  EXPECT_EQ(loads, 3);
  // Its answer, so that no load is left waiting when the test ends.
  loadGate.complete(threeOverTwo());
  drainEvents();
  EXPECT_TRUE(page->errorText().isEmpty());
}

TEST_P(DeviceScreenTest, CancellingTheDialogChangesNothing) {
  auto page = loaded();
  page->removeButtons()[1]->click();
  drainEvents();
  renderer.save(*page, {1280, 720}, QStringLiteral("devices-remove-dialog"));
  ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("取消"))));
  // The remove callback must not run before the confirmation, so a cancelled dialog leaves no
  // recorded id.
  EXPECT_TRUE(removed.isEmpty());
  EXPECT_FALSE(page->isBusy());
  EXPECT_EQ(page->removeButtons().size(), 3);
}

TEST_P(DeviceScreenTest, RemovingAnotherDeviceTakesItsCardAwayAtOnce) {
  auto page = loaded();
  page->removeButtons()[1]->click();
  drainEvents();
  ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("确认移除"))));
  EXPECT_EQ(removed, QStringList{"a1b2c3d4"});
  EXPECT_TRUE(page->isBusy());
  // One removal at a time: the buttons of the other cards are busy as well until it ends.
  for (QPushButton* button : page->removeButtons()) EXPECT_TRUE(isBusy(button));
  removeGate.complete();
  drainEvents();
  // The reload has started but its gate is unanswered, so the drop from 3 to 2 can only come from
  // the page editing its own snapshot.
  ASSERT_EQ(page->snapshot()->devices.size(), 2) << "before the server's new list";
  EXPECT_EQ(loads, 2);
  loadGate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  EXPECT_EQ(page->snapshot()->devices.size(), 2);
  // The removal succeeded and only the reload failed, so the message differs from that of a plain
  // failed load, and the removed card must not come back.
  EXPECT_EQ(page->errorText(),
            i18n::tr(QStringLiteral("设备已移除，但最新列表暂时无法读取，请重新加载。")));
  EXPECT_FALSE(page->isBusy());
}

TEST_P(DeviceScreenTest, ThisDeviceAndAFailedRemoval) {
  auto page = loaded();
  page->removeButtons()[0]->click();
  drainEvents();
  renderer.save(*page, {720, 540}, QStringLiteral("devices-remove-this-dialog"));
  ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("确认移除"))));
  removeGate.complete();
  drainEvents();
  // The count stays at the opening load, and the card stays too: the page neither reloads nor
  // edits its snapshot after removing this installation.
  EXPECT_EQ(loads, 1) << "for this installation the home flow takes over";
  EXPECT_EQ(page->snapshot()->devices.size(), 3);

  // This also shows that the page accepts another removal after the first one has ended.
  page->removeButtons()[2]->click();
  drainEvents();
  ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("确认移除"))));
  removeGate.fail(std::make_exception_ptr(std::runtime_error("403")));
  drainEvents();
  EXPECT_EQ(page->snapshot()->devices.size(), 3) << "the list is not changed";
  EXPECT_EQ(page->errorText(),
            i18n::tr(QStringLiteral("尚未完成移除确认，暂保留设备记录。请重新加载确认结果；若登录已"
                                    "失效，请重新登录后继续移除。")));
}

// Each error line is heard once, as it appears after the user's refresh or removal, in the page's
// language; a language switch sets it again unheard. The removal dialog for another device reads
// its sentence, which names the device.
TEST_P(DeviceScreenTest, EachErrorIsHeardOnceAndTheRemovalDialogReadsItsSentence) {
  // The watch exists before the page does, so anything announced while the page opens would also
  // appear in heard() and break the comparisons below.
  installKitAccessibility();
  testing::AnnouncementWatch watch;
  auto page = loaded();
  page->refreshButton()->click();
  loadGate.fail(std::make_exception_ptr(std::runtime_error("HTTP 500")));
  drainEvents();
  QStringList expected{i18n::tr(QStringLiteral("暂时无法读取设备，请检查网络后重试。"))};
  EXPECT_EQ(watch.heard(), expected);
  const bool zh = QString::fromLatin1(GetParam()) == QLatin1String("zh");
  // Switching away and back sets the error text twice, yet the list of announcements must not
  // grow. It ends in the test's own language, which the later i18n::tr calls depend on.
  renderer.setLanguage(zh ? QStringLiteral("en") : QStringLiteral("zh"));
  drainEvents();
  renderer.setLanguage(QString::fromLatin1(GetParam()));
  drainEvents();
  EXPECT_EQ(watch.heard(), expected);
  // A successful reload adds no announcement, as the next comparison confirms, and keeps the three
  // cards that the removals below address by index.
  page->reloadButton()->click();
  loadGate.complete(threeOverTwo());
  drainEvents();

  page->removeButtons()[1]->click();
  drainEvents();
  // Assistive technology gets the title as the dialog's name and the full sentence, with the
  // device name filled in, as its description.
  QAccessibleInterface* dialog =
      QAccessible::queryAccessibleInterface(OverlayLayer::find(page.get())->topDialog());
  EXPECT_EQ(dialog->text(QAccessible::Name), i18n::tr(QStringLiteral("移除设备")));
  EXPECT_EQ(dialog->text(QAccessible::Description),
            i18n::tr(QStringLiteral("这将撤销“{0}”的登录会话和所有节点凭据，完成后释放一个名额。"),
                     {QStringLiteral("iPhone")}));
  ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("确认移除"))));
  removeGate.fail(std::make_exception_ptr(std::runtime_error("403")));
  drainEvents();
  expected << i18n::tr(
      QStringLiteral("尚未完成移除确认，暂保留设备记录。请重新加载确认结果；若登录已"
                     "失效，请重新登录后继续移除。"));
  EXPECT_EQ(watch.heard(), expected);

  // The failed removal left the card in place, so index 1 is still the iPhone.
  page->removeButtons()[1]->click();
  drainEvents();
  ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("确认移除"))));
  removeGate.complete();
  drainEvents();
  loadGate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  expected << i18n::tr(QStringLiteral("设备已移除，但最新列表暂时无法读取，请重新加载。"));
  EXPECT_EQ(watch.heard(), expected);
  // The other checks compare the page with i18n::tr, so a missing translation would match itself.
  // This one fixes the actual wording in both languages.
  EXPECT_EQ(
      expected.front(),
      zh ? QStringLiteral("暂时无法读取设备，请检查网络后重试。")
         : QStringLiteral("Couldn't load your devices. Check your connection and try again."));
}

// Each name shows whole on as few lines as its room allows, breaking inside a word only where the
// word alone is wider than the room: nothing is cut, nothing scrolls sideways, and a name that fits
// one line beside its button takes one line. The removal dialog quotes the long name whole.
TEST_P(DeviceScreenTest, LongNamesShowWholeOnTheFewestLines) {
  auto page = open();
  loadGate.complete(longNames());
  drainEvents();
  ASSERT_EQ(page->removeButtons().size(), 4);
  const QString hostName = QString::fromUtf8(kLongNames[2]);
  for (const QSize size : {QSize(1280, 720), QSize(480, 520)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height());
    const QString suffix = size.width() < 1280 ? QStringLiteral("-narrow") : QString();
    renderer.save(*page, size, QStringLiteral("devices-long-names") + suffix);
    // A screen at a time: the fit check passes over cards scrolled out of view.
    QScrollBar* scroll = page->findChild<QAbstractScrollArea*>()->verticalScrollBar();
    // Steps by a page and clamps to the end, so the last screen is checked even when it is a
    // partial step: with a step of 600 and a maximum of 1000 the stops are 0, 600 and 1000. With
    // nothing to scroll, the loop runs once.
    for (int at = 0;; at = std::min(at + scroll->pageStep(), scroll->maximum())) {
      scroll->setValue(at);
      drainEvents();
      const QStringList faults = testing::widthFaults(*page);
      EXPECT_TRUE(faults.isEmpty()) << "scrolled to " << at << "\n"
                                    << faults.join(QLatin1Char('\n')).toStdString();
      if (at == scroll->maximum()) break;
    }
    renderer.save(*page, size, QStringLiteral("devices-long-names-end") + suffix);
    scroll->setValue(0);

    int roomyNames = 0;
    for (int i = 0; i < 4; ++i) {
      const QString name = QString::fromUtf8(kLongNames[i]);
      QPushButton* remove = page->removeButtons()[i];
      // Widget geometry is relative to the parent, so the comparisons below take the title and the
      // badge to sit directly in the card, as the button does.
      QWidget* card = remove->parentWidget();
      QLabel* title = nullptr;
      for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->text() == name) title = label;
      }
      ASSERT_NE(title, nullptr) << "the name is shown as sent: " << name.toStdString();
      // If an accessible name is set, it must be the plain name, so that what is read out matches
      // what was sent.
      EXPECT_TRUE(title->accessibleName().isEmpty() || title->accessibleName() == name);
      EXPECT_LE(title->geometry().right(), remove->geometry().left()) << name.toStdString();
      int end = title->geometry().right();
      if (auto* badge = card->findChild<BadgeLabel*>()) {
        end = std::max(end, badge->geometry().right());
      }
      // The width the row leaves unused between the name (and its badge) and the button, less
      // the spacing a row keeps.
      const int unused = remove->geometry().left() - end - 24;
      // The room for a name is its label's width plus the unused gap. With the button at 900 and a
      // 300 wide label ending at 400, the gap is 900 - 400 - 24 = 476 and the room 776, so a name
      // 800 wide is skipped because it has to wrap.
      if (QFontMetricsF(title->font()).horizontalAdvance(name) > title->width() + unused) continue;
      ++roomyNames;
      // Anything below two line spacings is a single line, with some allowance for the label's own
      // margins.
      EXPECT_LT(title->height(), 2 * QFontMetrics(title->font()).lineSpacing())
          << name.toStdString() << " fits one line beside its button and takes more";
    }
    if (size.width() == 1280) {
      // Keeps the one-line check from passing with nothing tested: at this width at least two
      // names must have reached it. The narrow size sets no such minimum.
      EXPECT_GE(roomyNames, 2);
    }

    // Card 2 is the 120-character host name, the hardest one to wrap inside the dialog.
    page->removeButtons()[2]->click();
    drainEvents();
    renderer.save(*page, size, QStringLiteral("devices-long-name-dialog") + suffix);
    const QStringList dialogFaults = testing::widthFaults(*page);
    EXPECT_TRUE(dialogFaults.isEmpty()) << dialogFaults.join(QLatin1Char('\n')).toStdString();
    const QString message = i18n::tr(
        QStringLiteral("这将撤销“{0}”的登录会话和所有节点凭据，完成后释放一个名额。"), {hostName});
    const QStringList texts = shownTexts(*page);
    // contains compares whole strings, so an invisible break character added to make the name wrap
    // would fail here.
    EXPECT_TRUE(texts.contains(message)) << "the message as worded, nothing inserted";
    // Cancelling keeps all four cards for the next size.
    ASSERT_TRUE(answerDialog(*page, i18n::tr(QStringLiteral("取消"))));
  }
}

// An id of 8 characters or fewer comes back whole. For the date, 01:05:59 UTC is 09:05:59 local
// and shows as 09:05, so seconds are cut off, not rounded.
TEST(DeviceScreenFormatTest, ShortIdsAndDates) {
  ASSERT_TRUE(kZoneSet);
  EXPECT_EQ(DeviceScreen::shortId("0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"), "4d3c2b1a");
  EXPECT_EQ(DeviceScreen::shortId("a1b2c3d4"), "a1b2c3d4");
  EXPECT_EQ(DeviceScreen::shortId("abc"), "abc");
  EXPECT_EQ(DeviceScreen::formatDate(std::nullopt), "暂无记录");
  EXPECT_EQ(DeviceScreen::formatDate(QDateTime(QDate(2025, 3, 7), QTime(1, 5, 59), Qt::UTC)),
            "2025-03-07 09:05");
}

// With the keyboard alone: Refresh keeps the keyboard through its reload, a failed list's
// Reload keeps it through a second failure, and a confirmed removal leaves it on the list, on
// the card that took the removed one's place.
TEST_P(DeviceScreenTest, TheKeyboardStaysWhereTheUserPutIt) {
  installKeyboardOwner();
  auto page = loaded();
  page->show();
  page->activateWindow();
  // Qt reports a focus widget only for an active window, so this test shows its page and waits for
  // activation before it sends keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  const auto pressEnter = [] { testing::tapKey(Qt::Key_Return); };

  page->refreshButton()->setFocus();
  pressEnter();
  ASSERT_TRUE(page->isBusy());
  loadGate.complete(threeOverTwo());
  drainEvents();
  // Refresh is busy during the load; it must neither lose the focus then nor hand it on
  // afterwards.
  EXPECT_EQ(QApplication::focusWidget(), page->refreshButton());

  // Refresh still has the focus, so Enter starts another load. Its failure brings up Reload, which
  // the next step focuses.
  pressEnter();
  loadGate.fail(std::make_exception_ptr(std::runtime_error("HTTP 500")));
  drainEvents();
  page->reloadButton()->setFocus();
  pressEnter();
  loadGate.fail(std::make_exception_ptr(std::runtime_error("HTTP 500")));
  drainEvents();
  EXPECT_EQ(QApplication::focusWidget(), page->reloadButton());
  pressEnter();
  loadGate.complete(threeOverTwo());
  drainEvents();
  // Reload gave its place to the list: the keyboard is on a card's button, not nowhere.
  EXPECT_TRUE(
      page->removeButtons().contains(qobject_cast<QPushButton*>(QApplication::focusWidget())))
      << testing::focusName();

  page->removeButtons()[1]->setFocus();
  pressEnter();
  drainEvents();
  OverlayDialog* dialog = OverlayLayer::find(page.get())->topDialog();
  ASSERT_NE(dialog, nullptr);
  // The dialog opens on its first control, 取消; the next is the confirmation.
  testing::tapKey(Qt::Key_Tab);
  pressEnter();
  drainEvents();
  ASSERT_EQ(removed, QStringList{"a1b2c3d4"});
  removeGate.complete();
  drainEvents();
  // The answer the server would give after the removal: the current device and the old laptop, now
  // at index 1.
  DeviceSnapshot fresh = threeOverTwo();
  fresh.devices.removeAt(1);
  loadGate.complete(fresh);
  drainEvents();
  ASSERT_EQ(page->removeButtons().size(), 2);
  // The focus was on card 1, and the old laptop has moved up into that place. It must hold through
  // both list changes, the page's own edit and the reload.
  EXPECT_EQ(QApplication::focusWidget(), page->removeButtons()[1]);
}

// Each TEST_P above runs once per language; the format test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Languages, DeviceScreenTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui

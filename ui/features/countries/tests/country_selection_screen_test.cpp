/*
 * Runs the country selection page against a local scripted server and checks what it lists, what
 * it reports back and what it tells assistive technology. A test builds a page through the
 * fixture, pumps the event loop until loading ends, then acts on the rows by mouse, key or
 * accessible action. The page answers through callbacks that write into the fixture's picked and
 * backs, which the tests compare. The interface language is shared beyond a single page, so the
 * tests that change it set it back to zh, the language the other expected names are written in.
 */
#include "ui/features/countries/presentation/country_selection_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "ui/core/localization/active_language.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/countries/presentation/country_display_name.h"
#include "ui/features/countries/presentation/country_row.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/testing/announcement_watch.h"

namespace ferrowyn::ui {
namespace {

using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;
using testing::TickerRig;

class CountrySelectionScreenTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a server that did not start is
  // reported once with its own error and not as a row of time-outs.
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  // The callbacks capture the fixture, so a page must not outlive it. The tests hold the page in a
  // local pointer, which is gone before the fixture's members are destroyed.
  std::unique_ptr<CountrySelectionScreen> makePage(QString preferred = "hk") {
    CountrySelectionScreen::Fields fields;
    fields.preferredCode = std::move(preferred);
    fields.onBack = [this] { ++backs; };
    fields.onSelected = [this](const CountrySummary& c) { picked << c.code(); };
    auto page = std::make_unique<CountrySelectionScreen>(repository, rig.ticker, fields);
    page->resize(1000, 720);
    return page;
  }
  // Reads the codes from the row widgets in display order and in the case the rows hold, so a
  // comparison covers content, order and case together.
  static QStringList codes(const CountrySelectionScreen& page) {
    QStringList out;
    for (const CountryRow* row : page.rows()) out << row->country().code();
    return out;
  }
  // What the list area shows: 0 progress, 1 the empty text, 2 the rows.
  static int shown(const CountrySelectionScreen& page) {
    // Relies on the page having a stacked widget: findChild gives null without one, and the result
    // is used unchecked.
    return page.findChild<QStackedWidget*>()->currentIndex();
  }

  DevServer server;
  FakeClock clock;
  // Members are built in the order they are declared, so clock and server have to stand above this
  // line, which uses both.
  CountriesRepository repository{clock, server.baseUrl()};
  TickerRig rig;
  // Codes in the order they were picked. A callback that ran twice would show as an extra entry.
  QStringList picked;
  int backs = 0;
};

TEST_F(CountrySelectionScreenTest, ListsTheCountriesAndPicksOne) {
  auto page = makePage("hk");
  // Checked before the event loop gets a turn: the load has to be under way when the constructor
  // returns.
  EXPECT_TRUE(page->isLoading());
  EXPECT_EQ(shown(*page), 0);
  ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
  EXPECT_EQ(shown(*page), 2);
  EXPECT_EQ(codes(*page), (QStringList{"HK", "SG", "US", "JP", "TW"}));
  // Compares both ways, so a missing mark on HK fails as well as a stray mark on another row.
  for (const CountryRow* row : page->rows())
    EXPECT_EQ(row->isSelectedCountry(), row->country().code() == "HK") << row->text().toStdString();
  EXPECT_EQ(page->rows()[4]->accessibleName(), QStringLiteral("台湾"));
  // JP is not among the page's twelve codes: the server's name shows.
  EXPECT_EQ(page->rows()[3]->accessibleName(), QStringLiteral("Japan"));

  QTest::mouseClick(page->rows()[1], Qt::LeftButton);
  // The mouse took row 1 (SG) and the key takes row 2 (US), so picked tells the two ways of
  // choosing apart.
  page->rows()[2]->setFocus();
  QTest::keyClick(page->rows()[2], Qt::Key_Space);
  EXPECT_EQ(picked, (QStringList{"SG", "US"}));

  page->findChild<InkTopBar*>()->backButton()->click();
  EXPECT_EQ(backs, 1);
}

// The page gives way to the home page as soon as a country is chosen, so the choice is heard by
// its name, once, in the interface's language.
TEST_F(CountrySelectionScreenTest, ACountryChosenWithTheKeyboardIsHeardOnceByItsName) {
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    // Set before the page is built, so that its rows are made in the language under test.
    i18n::setActiveLanguageCode(QString::fromLatin1(language));
    picked.clear();
    auto page = makePage("hk");
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
    // Made once loading has ended, so the comparison below is about the choice and not about the
    // page opening.
    testing::AnnouncementWatch watch;
    page->rows()[2]->setFocus();
    // The key goes to whichever widget holds the focus, not straight to the row, so the pick also
    // depends on the row having accepted the focus.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(picked, QStringList{"US"});
    EXPECT_EQ(watch.heard(),
              QStringList{QString::fromLatin1(language) == "zh" ? QStringLiteral("美国")
                                                                : QStringLiteral("United States")});
  }
  // Later tests expect Chinese names, so the language goes back to zh.
  i18n::setActiveLanguageCode("zh");
}

TEST_F(CountrySelectionScreenTest, NamesTwelveCodesInAnyCase) {
  // The lower-case gb is still matched, and the translated name wins over the server's "Great
  // Britain". With jp below there is no translation, so the server's "Nippon" comes back
  // unchanged.
  EXPECT_EQ(countryDisplayName({"gb", "Great Britain"}), QStringLiteral("英国"));
  EXPECT_EQ(countryDisplayName({"TW", "Taiwan"}), QStringLiteral("台湾"));
  EXPECT_EQ(countryDisplayName({"jp", "Nippon"}), QStringLiteral("Nippon"));
  i18n::setActiveLanguageCode("en");
  EXPECT_EQ(countryDisplayName({"gb", "Great Britain"}), QStringLiteral("United Kingdom"));
  i18n::setActiveLanguageCode("zh");
}

TEST_F(CountrySelectionScreenTest, RefreshReplacesTheList) {
  auto page = makePage("sg");
  ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
  // Scripted after the first load, so only the refresh gets this answer. The 300 ms delay leaves
  // time to see the refreshing state with the old rows still in place.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 200,
                 .body = R"({"data":[{"code":"sg","name":"Singapore"},{"code":"VN","name":"Vietnam"}]})",
                 .delay_ms = 300});
  page->show();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  QTest::keyClick(page.get(), Qt::Key_F5);
  EXPECT_TRUE(page->isRefreshing());
  EXPECT_EQ(shown(*page), 2);  // the old list stays while the new one loads
  ASSERT_TRUE(pumpUntil([&] { return !page->isRefreshing(); }));
  // The codes keep the server's case: sg stays lower-case beside VN.
  EXPECT_EQ(codes(*page), (QStringList{"sg", "VN"}));
  EXPECT_TRUE(page->rows()[0]->isSelectedCountry());
  // VN is shown by its translated name and not by the server's "Vietnam".
  EXPECT_EQ(page->rows()[1]->text(), QStringLiteral("越南"));
}

// The home flow hands the page its fields again on every redraw.
TEST_F(CountrySelectionScreenTest, TheSameListKeepsItsRowsAndOnlyTheCheckMarkMoves) {
  auto page = makePage("hk");
  ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
  // Keeps the widget pointers, not the codes: a rebuilt list with equal countries would have equal
  // codes but other widgets.
  const std::vector<CountryRow*> before = page->rows();
  ASSERT_EQ(before.size(), 5u);
  const auto preferred = [&](QString code) {
    CountrySelectionScreen::Fields fields;
    fields.preferredCode = std::move(code);
    fields.onSelected = [this](const CountrySummary& c) { picked << c.code(); };
    return fields;
  };

  // A click that spans a redraw still counts.
  QTest::mousePress(before[1], Qt::LeftButton);
  // The first call changes nothing and the second moves the check from HK to SG, both while the
  // mouse button is held down on row 1.
  page->setFields(preferred("hk"));
  page->setFields(preferred("sg"));
  // Carries out pending deleteLater calls now. Without this, rows that setFields had discarded
  // would still exist and the release could seem to work on them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->rows(), before);
  QTest::mouseRelease(page->rows()[1], Qt::LeftButton);
  EXPECT_EQ(picked, QStringList{"SG"});
  for (const CountryRow* row : page->rows())
    EXPECT_EQ(row->isSelectedCountry(), row->country().code() == "SG") << row->text().toStdString();

  // A reload that brings the same list keeps the rows too; a different one replaces them.
  runTask(page->refresh());
  // Nothing was scripted for this request, so the server gives its usual five countries again.
  EXPECT_EQ(page->rows(), before);
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 200,
                 .body = R"({"data":[{"code":"SG","name":"Singapore"}]})"});
  runTask(page->refresh());
  ASSERT_EQ(page->rows().size(), 1u);
  // The preferred code set before the reloads, SG, still decides the mark on the new row.
  EXPECT_TRUE(page->rows()[0]->isSelectedCountry());
}

// A screen reader hears which country is the chosen one: every row is a radio button, checked
// when it is the selected country, and pressing a row picks its country.
TEST_F(CountrySelectionScreenTest, AssistiveTechnologyHearsWhichCountryIsSelected) {
  auto page = makePage("hk");
  ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
  ASSERT_EQ(page->rows().size(), 5u);
  // Collects the names of all checked rows, so two checked rows would fail the comparison just as
  // none would. Rows without an interface are passed over here; the loop below asserts that each
  // row has one.
  const auto checkedNames = [&] {
    std::vector<std::string> out;
    for (CountryRow* row : page->rows()) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
      if (accessible != nullptr && accessible->state().checked)
        out.push_back(accessible->text(QAccessible::Name).toStdString());
    }
    return out;
  };
  for (CountryRow* row : page->rows()) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << row->text().toStdString();
    EXPECT_TRUE(accessible->state().checkable) << row->text().toStdString();
    EXPECT_EQ(accessible->text(QAccessible::Name), row->text());
  }
  EXPECT_EQ(checkedNames(), std::vector<std::string>{"香港"});

  // The check follows the page's preferred code on the same rows.
  CountrySelectionScreen::Fields fields;
  fields.preferredCode = QStringLiteral("SG");
  // Given again with the new fields, because the press further down is expected to reach picked
  // through it.
  fields.onSelected = [this](const CountrySummary& c) { picked << c.code(); };
  page->setFields(fields);
  EXPECT_EQ(checkedNames(), std::vector<std::string>{"新加坡"});

  // Pressing a row through its accessible action picks that country.
  QAccessibleActionInterface* actions =
      QAccessible::queryAccessibleInterface(page->rows()[2])->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_FALSE(actions->actionNames().isEmpty());
  // The press action has to come first in the list, not merely be in it.
  EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(picked, QStringList{"US"});
  // The page decides the check, not the press.
  EXPECT_EQ(checkedNames(), std::vector<std::string>{"新加坡"});
}

// With no assistive technology running, a new selection builds no accessible interface for
// the rows whose check changes.
int g_rowInterfacesAskedFor = 0;
// Counts and declines. Qt asks the installed factories for an object's interface and goes on to
// the next source when one returns null. It can ask again for each base class of a row, so the
// count may exceed the number of rows; the test only compares it with zero.
QAccessibleInterface* countRowInterfaces(const QString&, QObject* object) {
  if (qobject_cast<CountryRow*>(object) != nullptr) ++g_rowInterfacesAskedFor;
  return nullptr;  // the row's own factory builds it
}

TEST_F(CountrySelectionScreenTest, WithoutAssistiveTechnologyASelectionBuildsNoInterface) {
  // A precondition: with assistive technology active, Qt may ask for interfaces by itself and the
  // count would mean nothing.
  ASSERT_FALSE(QAccessible::isActive());
  auto page = makePage("hk");
  ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
  // Rows whose interfaces were built before (their names were set) start without one.
  for (CountryRow* row : page->rows()) {
    // Qt keeps an object's interface once built and returns it without asking a factory. Deleting
    // it here means that any later request for these rows has to pass the counter.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(row)));
  }
  // The loop above asks for interfaces itself, so the count is reset and the factory installed
  // only after it.
  g_rowInterfacesAskedFor = 0;
  QAccessible::installFactory(countRowInterfaces);
  CountrySelectionScreen::Fields fields;
  fields.preferredCode = QStringLiteral("SG");
  page->setFields(fields);
  // Removed before the assertions, because a failing ASSERT returns from the test and would leave
  // the factory installed for later ones.
  QAccessible::removeFactory(countRowInterfaces);
  // Shows that the check really moved to SG; otherwise a count of zero would prove nothing.
  ASSERT_TRUE(page->rows()[1]->isSelectedCountry());
  EXPECT_EQ(g_rowInterfacesAskedFor, 0);
}

TEST_F(CountrySelectionScreenTest, AServerErrorOrATimeOutShowsTheEmptyText) {
  // Limited to one use, so the second page's request below does not get this failure as well.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 500, .body = "", .times = 1});
  auto failed = makePage();
  ASSERT_TRUE(pumpUntil([&] { return !failed->isLoading(); }));
  EXPECT_EQ(shown(*failed), 1);
  EXPECT_EQ(failed->findChild<QStackedWidget*>()->currentWidget()->property("text").toString(),
            QStringLiteral("暂无可用国家和地区"));

  // The long delay holds the request open, so that the deadline ends the load and not the reply.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 200, .body = "[]",
                 .delay_ms = 5000});
  auto slow = makePage();
  // Two requests: one from the failed page, one from this page. Waiting for the second makes sure
  // it is under way before the clock moves.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/countries") == 2; }));
  EXPECT_EQ(shown(*slow), 0);
  // Moves the fake clock past the deadline in one step, without waiting for that long.
  clock.advance(kApiDeadline);
  ASSERT_TRUE(pumpUntil([&] { return !slow->isLoading(); }));
  EXPECT_EQ(shown(*slow), 1);
  EXPECT_TRUE(slow->rows().empty());
}

}  // namespace
}  // namespace ferrowyn::ui

/*
 * Checks the navigator's stack and how it hands over the keyboard. The first fixture's navigator
 * is not shown, so no page is given the keyboard and only pages, answers and signals count. A push
 * starts at the call and its task is kept; the test then makes the page leave and runs the task to
 * read the answer. The keyboard fixture needs a shown, active window, with one button outside the
 * navigator to tell focus in its pages from focus elsewhere.
 */
#include "ui/shared/navigation/navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <memory>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/testing/event_loop.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/testing/keyboard_probe.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::runTask;

class NavigatorTest : public ::testing::Test {
 protected:
  // Has no parent here; the navigator's layout adopts the page when it is pushed.
  static QWidget* page(const QString& name) { return new QLabel(name); }

  // Held by pointer so that a test can destroy the navigator while a push is still waiting.
  std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();
};

TEST_F(NavigatorTest, APushCompletesWithTheAnswerItsPageWasPoppedWith) {
  navigator->setRootPage(QStringLiteral("home"), [] { return page(QStringLiteral("home")); });
  QWidget* first = page(QStringLiteral("a"));
  auto answered = navigator->push<int>(first);
  EXPECT_EQ(navigator->topPage(), first);
  EXPECT_EQ(navigator->depth(), 2);
  ASSERT_TRUE(navigator->pop(42));
  EXPECT_EQ(runTask(std::move(answered)), std::optional<int>(42));

  auto unanswered = navigator->push<int>(page(QStringLiteral("b")));
  navigator->pop();
  EXPECT_EQ(runTask(std::move(unanswered)), std::nullopt);

  // An answer of another type than the push asked for is no answer.
  auto mistyped = navigator->push<int>(page(QStringLiteral("c")));
  // The stored value is a QString, so the any_cast to int in push() yields null and the task
  // returns nullopt.
  navigator->pop(QStringLiteral("text"));
  EXPECT_EQ(runTask(std::move(mistyped)), std::nullopt);
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorTest, RemovingAPageBelowTheTopCompletesItsPushWithNoAnswerAndNotifies) {
  QSignalSpy removed(navigator.get(), &Navigator::pageRemoved);
  navigator->setRootPage(QStringLiteral("home"), [] { return page(QStringLiteral("home")); });
  QPointer<QWidget> middle = page(QStringLiteral("middle"));
  QWidget* top = page(QStringLiteral("top"));
  auto middleLeft = navigator->push<int>(middle, QStringLiteral("middle"));
  auto topLeft = navigator->push<int>(top);

  // The stack holds home, middle and top; taking index 1 out leaves top shown and depth 2.
  ASSERT_TRUE(navigator->removePage(middle));
  EXPECT_EQ(navigator->topPage(), top);
  EXPECT_EQ(navigator->depth(), 2);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(1).toString(), QStringLiteral("middle"));
  EXPECT_EQ(runTask(std::move(middleLeft)), std::nullopt);
  EXPECT_TRUE(middle.isNull());  // deleted once the event loop ran
  // The guarded pointer is null by now, and a null page is refused.
  EXPECT_FALSE(navigator->removePage(middle));

  navigator->pop(7);
  EXPECT_EQ(runTask(std::move(topLeft)), std::optional<int>(7));
  EXPECT_EQ(removed.count(), 2);
}

TEST_F(NavigatorTest, ABackActionNeverPopsTheLastPageButCodeMay) {
  QSignalSpy removed(navigator.get(), &Navigator::pageRemoved);
  navigator->setRootPage(QStringLiteral("register"),
                         [] { return page(QStringLiteral("register")); });
  EXPECT_FALSE(navigator->maybePop());
  EXPECT_EQ(removed.count(), 0);
  ASSERT_TRUE(navigator->pop());
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(1).toString(), QStringLiteral("register"));
  EXPECT_EQ(navigator->topPage(), nullptr);
  EXPECT_FALSE(navigator->pop());
}

TEST_F(NavigatorTest, ANewRootKeyReplacesTheStackAndTheSameKeyKeepsIt) {
  QSignalSpy removed(navigator.get(), &Navigator::pageRemoved);
  int built = 0;
  const auto make = [&built](const QString& name) {
    return [&built, name] {
      ++built;
      return page(name);
    };
  };
  navigator->setRootPage(QStringLiteral("login"), make(QStringLiteral("login")));
  QPointer<QWidget> login = navigator->rootPage();
  auto above = navigator->push<int>(page(QStringLiteral("reset")));

  // Only the bottom page's key is compared: it matches, so the factory is not run and the page
  // above stays.
  navigator->setRootPage(QStringLiteral("login"), make(QStringLiteral("login again")));
  EXPECT_EQ(built, 1);
  EXPECT_EQ(navigator->rootPage(), login);
  EXPECT_EQ(navigator->depth(), 2);

  navigator->setRootPage(QStringLiteral("register"), make(QStringLiteral("register")));
  EXPECT_EQ(built, 2);
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(navigator->keyOf(navigator->rootPage()), QStringLiteral("register"));
  // The replaced page's push completes with an empty answer, and running its task also lets the
  // deferred deletion of the old root happen.
  EXPECT_EQ(runTask(std::move(above)), std::nullopt);
  EXPECT_TRUE(login.isNull());
  EXPECT_EQ(removed.count(), 0);  // the caller replaced them itself
}

TEST_F(NavigatorTest, APageDeletedElsewhereLeavesTheStack) {
  QWidget* doomed = page(QStringLiteral("doomed"));
  auto left = navigator->push<int>(doomed);
  // The destroyed signal reaches the navigator inside this delete. Its QPointer is already cleared
  // then, so the entry is found by the page's address.
  delete doomed;
  EXPECT_EQ(navigator->depth(), 0);
  EXPECT_EQ(runTask(std::move(left)), std::nullopt);
}

TEST_F(NavigatorTest, AwaitersOfADestroyedNavigatorSeeACancellation) {
  auto left = navigator->push<int>(page(QStringLiteral("a")));
  // The destructor fails the waiting push, so the exception comes out of the task when it is run.
  navigator.reset();
  EXPECT_THROW(runTask(std::move(left)), OperationCancelled);
  drainEvents();
}

// The keyboard follows the pages: on the pushed page's first control, then back on the row that
// pushed it, however the page leaves.
class NavigatorKeyboardTest : public ::testing::TestWithParam<bool> {
 protected:
  NavigatorKeyboardTest() {
    installKeyboardOwner();
    window.resize(640, 480);
    auto* column = new QVBoxLayout(&window);
    rail = new QPushButton(QStringLiteral("rail"), &window);
    column->addWidget(rail);
    navigator = new Navigator(&window);
    column->addWidget(navigator);
    // vouchers is the second row, so a keyboard that merely fell to the page's first control would
    // be noticed.
    navigator->setRootPage(QStringLiteral("account"), [this] {
      auto* page = new QWidget;
      auto* rows = new QVBoxLayout(page);
      for (const char* name : {"orders", "vouchers", "payment"}) {
        auto* row = new QPushButton(QString::fromLatin1(name), page);
        rows->addWidget(row);
        if (std::string(name) == "vouchers") vouchers = row;
      }
      return page;
    });
    window.show();
    window.activateWindow();
    // Qt reports a focus widget only for the active window, and a constructor cannot use the
    // ASSERT macros.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // The title label takes no focus, so the back button is the page's first control; its address is
  // returned through first.
  static QWidget* pushedPage(QWidget** first) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("title"), page));
    auto* back = new QPushButton(QStringLiteral("back"), page);
    column->addWidget(back);
    column->addWidget(new QLineEdit(page));
    *first = back;
    return page;
  }

  QWidget window;
  QPushButton* rail = nullptr;
  Navigator* navigator = nullptr;
  QPushButton* vouchers = nullptr;
};

TEST_P(NavigatorKeyboardTest, APushedPageHasItOnItsFirstControlAndGivesItBackToItsOpener) {
  vouchers->setFocus();
  QWidget* first = nullptr;
  QWidget* page = pushedPage(&first);
  // Filled inside the click handler, because the navigator records the opener at the moment of the
  // push.
  std::optional<QCoro::Task<std::optional<bool>>> pushed;
  QObject::connect(vouchers, &QAbstractButton::clicked, navigator,
                   [&] { pushed.emplace(navigator->push<bool>(page)); });
  testing::tapKey(Qt::Key_Return);
  ASSERT_TRUE(pushed.has_value());
  // Still there a moment later: the covered opener does not pull it back or drop it.
  testing::settleEvents();
  EXPECT_EQ(QApplication::focusWidget(), first) << testing::focusName();
  if (GetParam()) {
    navigator->removePage(page);  // the page's own back button
  } else {
    navigator->pop();
  }
  EXPECT_EQ(runTask(std::move(*pushed)), std::nullopt);
  testing::settleEvents();
  EXPECT_EQ(QApplication::focusWidget(), vouchers);
}

TEST_F(NavigatorKeyboardTest, APageThatLetGoOfTheKeyboardGivesItBackToItsOpener) {
  // A form that removes the keyboard at submit, then closes itself once it succeeded.
  vouchers->setFocus();
  QWidget* first = nullptr;
  QWidget* page = pushedPage(&first);
  auto pushed = navigator->push<bool>(page);
  // From here the page does not hold the keyboard when it leaves; the navigator restores the
  // opener because nothing in the window has it.
  first->clearFocus();
  navigator->removePage(page);
  EXPECT_EQ(runTask(std::move(pushed)), std::nullopt);
  EXPECT_EQ(QApplication::focusWidget(), vouchers);
}

TEST_F(NavigatorKeyboardTest, ANewRootPageTakesTheKeyboardOnItsFirstControlNotItself) {
  vouchers->setFocus();
  QWidget* first = nullptr;
  // The replaced page had the keyboard, so the navigator passes it to the new page's back button.
  navigator->setRootPage(QStringLiteral("register"), [&first] { return pushedPage(&first); });
  testing::settleEvents();
  EXPECT_EQ(QApplication::focusWidget(), first);
  // Replaced while the keyboard was elsewhere, it leaves the keyboard there.
  rail->setFocus();
  navigator->setRootPage(QStringLiteral("login"), [&first] { return pushedPage(&first); });
  EXPECT_EQ(QApplication::focusWidget(), rail);
}

// Bool() yields false and true, for pop() and removePage(). The TEST_F cases of the same fixture
// run once, without a parameter, and must not call GetParam().
INSTANTIATE_TEST_SUITE_P(RemovedOrPopped, NavigatorKeyboardTest, ::testing::Bool());

}  // namespace
}  // namespace ferrowyn::ui

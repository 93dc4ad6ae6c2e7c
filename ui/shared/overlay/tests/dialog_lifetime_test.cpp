// Dialogs outlived by what awaits them: the awaiter sees a cancellation, never a hang, and
// nothing runs on for a destroyed page. Run under ASan with the unit tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/testing/event_loop.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"

namespace ferrowyn::ui {
namespace {

using testing::pumpUntil;

struct Outcome {
  bool finished = false;
  bool cancelled = false;
  bool resumedIntoPage = false;
};

// A page that asks a question and keeps the answer in a member, as pages do.
class AskingPage final : public QWidget {
 public:
  using QWidget::QWidget;

  QCoro::Task<void> ask(std::shared_ptr<Outcome> outcome) {
    QPointer<AskingPage> self(this);
    try {
      auto* dialog = new AlertDialog(QStringLiteral("title"), QStringLiteral("text"));
      dialog->addButton(QStringLiteral("ok"), ButtonVariant::filled, true);
      const std::optional<bool> answer = co_await showDialog<bool>(this, dialog);
      if (!self) {
        outcome->resumedIntoPage = true;
      } else {
        _answer = answer;
      }
    } catch (const OperationCancelled&) {
      outcome->cancelled = true;
    }
    outcome->finished = true;
  }

 private:
  std::optional<bool> _answer;
};

TEST(DialogLifetimeTest, APageDestroyedWhileAwaitingADialogSeesACancellation) {
  QWidget window;
  window.resize(640, 480);
  auto* page = new AskingPage(&window);
  auto outcome = std::make_shared<Outcome>();
  auto asking = page->ask(outcome);
  OverlayLayer* layer = OverlayLayer::find(&window);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->dialogCount(), 1);
  QPointer<OverlayDialog> dialog = layer->topDialog();

  delete page;
  ASSERT_TRUE(pumpUntil([&] { return outcome->finished; }));
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_FALSE(outcome->resumedIntoPage);
  EXPECT_EQ(layer->dialogCount(), 0);
  EXPECT_TRUE(dialog.isNull());
}

TEST(DialogLifetimeTest, AWindowDestroyedWithItsOverlayCancelsTheAwaiter) {
  auto window = std::make_unique<QWidget>();
  auto* page = new AskingPage(window.get());
  auto outcome = std::make_shared<Outcome>();
  auto asking = page->ask(outcome);
  window.reset();
  ASSERT_TRUE(pumpUntil([&] { return outcome->finished; }));
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_FALSE(outcome->resumedIntoPage);
}

// The client quits with a dialog open: the application's view, inside the shown window, deletes
// its children, and the page that asked goes among them.
TEST(DialogLifetimeTest, AViewDeletedInsideAShownWindowCancelsTheAwaiter) {
  QWidget window;
  window.resize(640, 480);
  auto* view = new QWidget(&window);
  auto* frame = new QWidget(view);
  auto* page = new AskingPage(frame);
  window.show();
  auto outcome = std::make_shared<Outcome>();
  auto asking = page->ask(outcome);
  delete view;
  ASSERT_TRUE(pumpUntil([&] { return outcome->finished; }));
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_FALSE(outcome->resumedIntoPage);
}

TEST(DialogLifetimeTest, AnAnswerAfterThePageWentIsNeverDelivered) {
  // The dialog is answered, then the page goes before the awaiter's turn comes.
  QWidget window;
  auto* page = new AskingPage(&window);
  auto outcome = std::make_shared<Outcome>();
  auto asking = page->ask(outcome);
  OverlayLayer::find(&window)->topDialog()->finish(true);
  delete page;
  ASSERT_TRUE(pumpUntil([&] { return outcome->finished; }));
  EXPECT_TRUE(outcome->resumedIntoPage);  // resumed, saw the QPointer empty, touched nothing
  EXPECT_FALSE(outcome->cancelled);
}

// A layer made for a widget while that widget was a window of its own, the widget then placed
// inside another window: a layer that is not the window's own.
struct InnerLayer {
  explicit InnerLayer(QWidget& window) : holder(new QWidget) {
    holder->resize(300, 200);
    auto* dialog = new AlertDialog(QStringLiteral("title"), QStringLiteral("text"));
    button = dialog->addButton(QStringLiteral("ok"), ButtonVariant::filled, true);
    answer = showDialog<bool>(holder, dialog);
    layer = OverlayLayer::find(holder);
    holder->setParent(&window);
    holder->show();
  }
  QWidget* holder;
  OverlayLayer* layer = nullptr;
  QPushButton* button = nullptr;
  QCoro::Task<std::optional<bool>> answer;
};

TEST(DialogLifetimeTest, ALayerDestroyedWithItsWidgetWhileItsDialogHasTheKeyboard) {
  QWidget window;
  window.resize(640, 480);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  InnerLayer inner(window);
  inner.button->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), inner.button);
  // Deleting the focused button inside the layer's destruction moves the keyboard; the layer
  // must not hear of it any more.
  delete inner.holder;
  bool cancelled = false;
  try {
    (void)testing::runTask(std::move(inner.answer));
  } catch (const OperationCancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
}

TEST(DialogLifetimeTest, TwoLayersInOneWindowLeaveEachOthersDialogsTheKeyboard) {
  QWidget window;
  window.resize(640, 480);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  InnerLayer inner(window);
  auto* page = new QWidget(&window);
  page->resize(window.size());
  page->show();
  auto* dialog = new AlertDialog(QStringLiteral("title"), QStringLiteral("text"));
  dialog->addButton(QStringLiteral("ok"), ButtonVariant::filled, true);
  // Each layer pulling the keyboard back into its own dialog would recurse until the stack ends.
  auto answer = showDialog<bool>(page, dialog);
  ASSERT_NE(OverlayLayer::find(page), inner.layer);
  QWidget* focused = QApplication::focusWidget();
  EXPECT_TRUE(focused == dialog || dialog->isAncestorOf(focused));
  dialog->finish(true);
  EXPECT_EQ(testing::runTask(std::move(answer)), std::optional<bool>(true));
  inner.button->click();
  EXPECT_EQ(testing::runTask(std::move(inner.answer)), std::optional<bool>(true));
}

}  // namespace
}  // namespace ferrowyn::ui

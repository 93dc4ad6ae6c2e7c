// Dialogs outlived by what awaits them: the awaiter sees a cancellation, never a hang, and
// nothing runs on for a destroyed page. Run under ASan with the unit tests.
#include <gtest/gtest.h>

#include <QPointer>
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

}  // namespace
}  // namespace ferrowyn::ui

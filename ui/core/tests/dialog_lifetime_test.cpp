/*
 * Checks that a page can await the answer of its own dialog, and what happens when the page is
 * destroyed first. The dialog is a child of the page, so destroying the page ends the awaited
 * signal's sender too, and the waiting task finishes with a cancellation on a later turn of the
 * event loop.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/core/async/await_signal.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/testing/event_loop.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::runTask;

// A page that asks with a dialog and writes the answer into itself, as pages do.
class AskingPage : public QWidget {
 public:
  QCoro::Task<void> ask() {
    // The guard lives in the coroutine and not in the page, so it can still be asked after the
    // await whether the page exists. Without it, the write to answered could touch a destroyed
    // page.
    QPointer<AskingPage> self(this);
    dialog = new QDialog(this);
    dialog->open();
    const int answer = co_await awaitSignal<int>(dialog.data(), &QDialog::finished);
    if (!self) co_return;
    answered = answer;
  }

  QPointer<QDialog> dialog;
  int answered = -1;
};

TEST(DialogLifetime, TheAnswerOfAnOpenDialogIsAwaited) {
  AskingPage page;
  auto asking = page.ask();
  // Running the loop shows that the task really waits for the answer and does not finish once the
  // dialog is open.
  drainEvents();
  EXPECT_FALSE(asking.isReady());
  page.dialog->accept();
  runTask(std::move(asking));
  EXPECT_EQ(page.answered, QDialog::Accepted);
}

TEST(DialogLifetime, APageDestroyedWhileItsDialogIsOpenCancelsTheAwait) {
  auto page = std::make_unique<AskingPage>();
  auto asking = page->ask();
  drainEvents();
  page.reset();  // takes its dialog with it
  EXPECT_FALSE(asking.isReady()) << "nothing resumes inside the destructor";
  EXPECT_THROW(runTask(std::move(asking)), OperationCancelled);
}

}  // namespace
}  // namespace ferrowyn::ui

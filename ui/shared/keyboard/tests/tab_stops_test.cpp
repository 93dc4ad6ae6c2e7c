// Tab stops only where the user sees a mark: the kit's scroll areas take none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include "ui/shared/widgets/pull_to_refresh_area.h"
#include "ui/shared/widgets/see_through_scroll_area.h"

namespace ferrowyn::ui {
namespace {

// Returns the content without a parent, so the caller must hand it to a scroll area or another
// owner.
QWidget* column(const QString& first, const QString& second) {
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->addWidget(new QPushButton(first, content));
  rows->addWidget(new QPushButton(second, content));
  return content;
}

TEST(TabStopsTest, TabGoesFromControlToControlAndNeverStopsOnAScrollArea) {
  QWidget window;
  window.resize(400, 300);
  auto* page = new QVBoxLayout(&window);
  page->addWidget(seeThroughScrollArea(column(QStringLiteral("a"), QStringLiteral("b")), &window));
  auto* pull = new PullToRefreshArea(&window);
  pull->setWidgetResizable(true);
  pull->setWidget(column(QStringLiteral("c"), QStringLiteral("d")));
  page->addWidget(pull);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QSet<QString> reached;
  // Eight presses for four buttons leave room for two rounds, so the way back from the last
  // control to the first is checked for scroll area stops too.
  for (int i = 0; i < 8; ++i) {
    // Before the first press nothing may be focused yet, so the key then goes to the window.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                    Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(qobject_cast<QAbstractScrollArea*>(focused), nullptr)
        << "a Tab stop on a scroll area after " << i << " presses";
    if (auto* button = qobject_cast<QPushButton*>(focused)) reached.insert(button->text());
  }
  // A set ignores order and the repeats of the second round; it fails if a button was skipped,
  // which the checks inside the loop would not notice.
  EXPECT_EQ(reached, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                    QStringLiteral("d")}));
}

}  // namespace
}  // namespace ferrowyn::ui

#include "ui/shared/widgets/scroll_area_accessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/widgets/see_through_scroll_area.h"

namespace ferrowyn::ui {
namespace {

// A page with a scroll bar is hidden under another, as the navigator does: the bar stops
// showing and the area has one child fewer, with no notice. A client that counted before asks
// for every child it counted and gets no child where there is none, never a crash.
TEST(ScrollAreaAccessible, AChildCountedBeforeThePageWasHiddenIsAnsweredWithNoChild) {
  installScrollAreaAccessibility();
  QWidget window;
  auto* stack = new QStackedLayout(&window);
  auto* content = new QWidget;
  content->setMinimumHeight(2000);
  QScrollArea* scroll = seeThroughScrollArea(content);
  auto* page = new QWidget;
  (new QVBoxLayout(page))->addWidget(scroll);
  auto* pushed = new QWidget;
  stack->addWidget(page);
  stack->addWidget(pushed);
  window.resize(480, 520);
  window.show();
  testing::drainEvents();

  QAccessibleInterface* area = QAccessible::queryAccessibleInterface(scroll);
  ASSERT_NE(area, nullptr);
  const int counted = area->childCount();
  ASSERT_EQ(counted, 2) << "the viewport and the vertical bar";
  EXPECT_EQ(area->child(1)->object(), scroll->verticalScrollBar()->parentWidget());
  EXPECT_EQ(area->indexOfChild(area->child(1)), 1);

  stack->setCurrentWidget(pushed);
  testing::drainEvents();
  ASSERT_EQ(area->childCount(), 1);
  EXPECT_EQ(area->child(0)->object(), scroll->viewport());
  for (int index = 1; index <= counted; ++index) {
    EXPECT_EQ(area->child(index), nullptr) << "child " << index;
  }
  EXPECT_EQ(area->child(-1), nullptr);

  stack->setCurrentWidget(page);
  testing::drainEvents();
  EXPECT_EQ(area->childCount(), counted);
}

// Item views keep the interface Qt gives them: their children are their items.
TEST(ScrollAreaAccessible, AnItemViewKeepsItsOwnInterface) {
  installScrollAreaAccessibility();
  QListWidget list;
  list.addItems({QStringLiteral("one"), QStringLiteral("two")});
  list.show();
  testing::drainEvents();
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->tableInterface(), nullptr);
}

}  // namespace
}  // namespace ferrowyn::ui

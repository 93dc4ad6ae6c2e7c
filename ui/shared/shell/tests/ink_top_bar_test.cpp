/*
 * Checks the title bar and the plain page around it on real, shown widgets. Placement is read from
 * geometry, the back action from a click counter, and the focus ring by comparing grabbed pictures
 * of the back button. The focus tests wait for their window to become active first, because a
 * widget holds the keyboard focus only in an active window.
 */
#include "ui/shared/shell/ink_top_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/core/localization/active_language.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/theme/app_theme.h"

namespace ferrowyn::ui {
namespace {

TEST(InkTopBar, TheBackButtonWorksOnlyWithABackActionAndTheTitleStaysCentred) {
  int backs = 0;
  InkTopBar bar(QStringLiteral("套餐"));
  bar.resize(700, InkTopBar::kHeight);
  bar.show();
  EXPECT_EQ(bar.height(), 56);
  EXPECT_FALSE(bar.backButton()->isEnabled());
  EXPECT_FALSE(bar.backButton()->accessibleName().isEmpty());

  bar.setOnBack([&] { ++backs; });
  EXPECT_TRUE(bar.backButton()->isEnabled());
  bar.backButton()->click();
  EXPECT_EQ(backs, 1);
  // The empty box on the right balances the back button.
  EXPECT_EQ(bar.titleLabel()->geometry().center().x(), bar.rect().center().x());
}

TEST(InkTopBar, TheBackButtonIsNamedInTheInterfaceLanguage) {
  InkTopBar bar(QStringLiteral("套餐"), [] {});
  const QString chinese = bar.backButton()->accessibleName();
  i18n::setActiveLanguageCode(QStringLiteral("en"));
  // The name is read after the retitling, so this covers a bar whose title is set again after a
  // language switch, not the switch alone.
  bar.setTitle(QStringLiteral("Plans"));
  EXPECT_NE(bar.backButton()->accessibleName(), chinese);
  EXPECT_FALSE(bar.backButton()->accessibleName().isEmpty());
  // The language code is shared beyond this bar, so it goes back to "zh" for the tests that run
  // afterwards.
  i18n::setActiveLanguageCode(QStringLiteral("zh"));
}

// Whether the button shows its focus ring: its picture differs from the unfocused one.
bool showsRing(QWidget& button, const QImage& unfocused) {
  // Compares every pixel, so the reference must be taken with the button otherwise in the same
  // state, such as enabled and not hovered.
  return button.grab().toImage() != unfocused;
}

TEST(InkTopBar, TheBackButtonShowsItsFocusRingOnlyForKeyboardFocus) {
  // A field of the page the user came from, then the inner page's bar and one more button.
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  // Qt chains the focus in order of creation, not of layout: the field, the bar's button and the
  // next button have to be created in this order for the steps below.
  auto* behind = new QLineEdit(&window);
  auto* bar = new InkTopBar(
      QStringLiteral("套餐"), [] {}, &window);
  auto* next = new QPushButton(QStringLiteral("继续"), &window);
  styleButton(*next, ButtonVariant::text);
  for (QWidget* w : std::initializer_list<QWidget*>{behind, bar, next}) column->addWidget(w);
  window.resize(400, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QToolButton* back = bar->backButton();
  ASSERT_TRUE(behind->hasFocus());
  // Taken while the field holds the focus, so this picture has no ring and serves as the reference
  // for the rest of the test.
  const QImage unfocused = back->grab().toImage();

  // The page behind goes away and Qt hands its focus on down the chain: no key was pressed.
  behind->hide();
  ASSERT_TRUE(back->hasFocus());
  EXPECT_FALSE(showsRing(*back, unfocused)) << "focus that no key brought shows no ring";

  QTest::keyClick(&window, Qt::Key_Tab);
  ASSERT_TRUE(next->hasFocus());
  QTest::keyClick(&window, Qt::Key_Backtab);
  ASSERT_TRUE(back->hasFocus()) << "the back button stays reachable by Tab";
  EXPECT_TRUE(showsRing(*back, unfocused)) << "Tab brought the focus: the ring shows";
  next->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(showsRing(*back, unfocused)) << "the ring goes with the focus";
}

TEST(InkTopBar, AWindowOpeningOnTheBarShowsNoFocusRing) {
  InkTopBar bar(QStringLiteral("套餐"), [] {});
  bar.resize(400, InkTopBar::kHeight);
  bar.show();
  bar.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
  QToolButton* back = bar.backButton();
  ASSERT_TRUE(back->hasFocus()) << "the first control takes the window's focus";
  // The reference is the focused picture this time, and the comparison comes after clearFocus:
  // equal pictures mean the first focus drew no ring.
  const QImage focused = back->grab().toImage();
  back->clearFocus();
  EXPECT_FALSE(showsRing(*back, focused)) << "the focus changed nothing on screen";
}

TEST(AppScaffold, TheBodySitsBelowTheTitleBarWithPaddingOnEverySide) {
  auto* body = new QWidget;
  AppScaffold page(body, QStringLiteral("登录账号"));
  page.resize(800, 600);
  page.show();
  EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("登录账号"));
  // Below the 56 high bar with 24 on each side: the body starts at y 80 and is 752 x 496, ending
  // 24 above the bottom at 576.
  EXPECT_EQ(body->geometry(), QRect(24, 56 + 24, 800 - 48, 600 - 56 - 48));
}

}  // namespace
}  // namespace ferrowyn::ui

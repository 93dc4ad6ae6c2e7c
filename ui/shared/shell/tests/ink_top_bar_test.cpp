#include "ui/shared/shell/ink_top_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "ui/core/localization/active_language.h"
#include "ui/shared/shell/app_scaffold.h"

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
  bar.setTitle(QStringLiteral("Plans"));
  EXPECT_NE(bar.backButton()->accessibleName(), chinese);
  EXPECT_FALSE(bar.backButton()->accessibleName().isEmpty());
  i18n::setActiveLanguageCode(QStringLiteral("zh"));
}

TEST(AppScaffold, TheBodySitsBelowTheTitleBarWithPaddingOnEverySide) {
  auto* body = new QWidget;
  AppScaffold page(body, QStringLiteral("登录账号"));
  page.resize(800, 600);
  page.show();
  EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("登录账号"));
  EXPECT_EQ(body->geometry(), QRect(24, 56 + 24, 800 - 48, 600 - 56 - 48));
}

}  // namespace
}  // namespace ferrowyn::ui

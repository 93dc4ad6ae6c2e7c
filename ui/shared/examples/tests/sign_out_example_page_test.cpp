#include "ui/shared/examples/sign_out_example_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui::examples {
namespace {

using ui::testing::PageRenderer;
using ui::testing::pumpUntil;

class SignOutExamplePageTest : public ::testing::Test {
 protected:
  QPushButton* signOutButton() {
    for (auto* button : page.findChildren<QPushButton*>()) {
      if (button->accessibleName() == QStringLiteral("退出登录")) return button;
    }
    return nullptr;
  }
  QPushButton* dialogButton(const QString& name) {
    OverlayLayer* layer = OverlayLayer::find(&page);
    if (layer == nullptr || layer->topDialog() == nullptr) return nullptr;
    for (auto* button : layer->topDialog()->findChildren<QPushButton*>()) {
      if (button->accessibleName() == name) return button;
    }
    return nullptr;
  }

  PageRenderer renderer{QStringLiteral("zh")};
  int calls = 0;
  bool serverAccepts = true;
  SignOutExampleController controller{[this]() -> QCoro::Task<bool> {
                                        ++calls;
                                        co_return serverAccepts;
                                      },
                                      QStringLiteral("demo@ferrowyn.test")};
  int signedOut = 0;
  SignOutExamplePage page{controller, [this] { ++signedOut; }};
};

TEST_F(SignOutExamplePageTest, SignsOutOnlyAfterTheConfirmation) {
  renderer.save(page, {640, 480}, QStringLiteral("kit-example-page"));
  ASSERT_NE(signOutButton(), nullptr);
  QTest::mouseClick(signOutButton(), Qt::LeftButton);
  ASSERT_NE(dialogButton(QStringLiteral("取消")), nullptr);
  renderer.save(page, {640, 480}, QStringLiteral("kit-example-page-confirm"));
  QTest::mouseClick(dialogButton(QStringLiteral("取消")), Qt::LeftButton);
  ui::testing::drainEvents();
  EXPECT_EQ(calls, 0);

  QTest::mouseClick(signOutButton(), Qt::LeftButton);
  QTest::mouseClick(dialogButton(QStringLiteral("确认退出")), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return signedOut == 1; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(SignOutExamplePageTest, AFailedSignOutShowsASnackBar) {
  serverAccepts = false;
  renderer.render(page, {640, 480});
  QTest::mouseClick(signOutButton(), Qt::LeftButton);
  QTest::mouseClick(dialogButton(QStringLiteral("确认退出")), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] {
    SnackBarHost* host = SnackBarHost::find(&page);
    return host != nullptr && host->isShowing();
  }));
  EXPECT_EQ(SnackBarHost::find(&page)->currentMessage(),
            QStringLiteral("退出未完成，请检查网络后重试。"));
  EXPECT_EQ(signedOut, 0);
  EXPECT_TRUE(signOutButton()->isEnabled());
}

}  // namespace
}  // namespace ferrowyn::ui::examples

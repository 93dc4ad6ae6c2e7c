// Screenshots of the kit's overlay in both languages, for review (build/screenshots/).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/core/localization/translate.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

using testing::PageRenderer;

// A plain page behind the overlay.
class SamplePage final : public QWidget {
 public:
  // The texts are translated once, here, so a page must be built after the renderer has set the
  // language.
  SamplePage() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    auto* title = new QLabel(i18n::tr(QStringLiteral("澜帆 VPN")), this);
    title->setFont(textFont(TextRole::headlineMedium));
    column->addWidget(title);
    auto* body = new QLabel(i18n::tr(QStringLiteral("澜帆已有新版本，可前往官网下载更新。")), this);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addStretch(1);
  }
};

// Counts the distinct colours of a sample of pixels: a blank or one-colour image fails.
int distinctColours(const QImage& image) {
  // Every seventh pixel each way is read: 1280 x 720 gives 183 x 103 = 18849 samples.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

// The parameter is the language code handed to PageRenderer.
class OverlayScreenshotTest : public ::testing::TestWithParam<const char*> {};

// For each window size, takes pictures of a short dialog, an overlong dialog and three snack bars,
// with a fresh page for each of these groups. A picture that could not be written comes back as an
// empty path and fails the test.
TEST_P(OverlayScreenshotTest, DialogAndSnackBars) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  for (const QSize size : {QSize(1280, 720), QSize(640, 480)}) {
    // The size goes into the file name so that the second round does not overwrite the first, as
    // in kit-dialog-640x480-zh.png at scale 1.
    const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
    SamplePage page;
    auto* dialog = new AlertDialog(
        i18n::tr(QStringLiteral("确认退出当前账号？")),
        i18n::tr(QStringLiteral("退出后会隐藏用户名和订阅信息，需要重新登录后才能继续使用会员功能。")));
    dialog->addButton(i18n::tr(QStringLiteral("取消")), ButtonVariant::text, false);
    dialog->addButton(i18n::tr(QStringLiteral("确认退出")), ButtonVariant::filled, true);
    auto answer = showDialog<bool>(&page, dialog);
    const QString dialogShot = renderer.save(page, size, QStringLiteral("kit-dialog") + suffix);
    // Fatal, since the checks below read the file back.
    ASSERT_FALSE(dialogShot.isEmpty());
    const QImage dialogImage(dialogShot);
    // Compares pixels with window units, which are equal at a display scale of 1.
    EXPECT_EQ(dialogImage.size(), size);
    EXPECT_GT(distinctColours(dialogImage), 20);
    dialog->dismiss();

    // Long content scrolls inside a dialog that stays within the window.
    SamplePage tallPage;
    // 30 paragraphs with a blank line between them make at least 59 lines, before any wrapping.
    QStringList notes;
    for (int i = 0; i < 30; ++i) notes << i18n::tr(QStringLiteral("澜帆已有新版本，可前往官网下载更新。"));
    auto* tall = new AlertDialog(i18n::tr(QStringLiteral("发现新版本 {0}"), {QStringLiteral("1.4.0")}),
                                 notes.join(QStringLiteral("\n\n")));
    tall->addButton(i18n::tr(QStringLiteral("稍后")), ButtonVariant::text, false);
    tall->addButton(i18n::tr(QStringLiteral("前往官网下载")), ButtonVariant::filled, true);
    auto tallAnswer = showDialog<bool>(&tallPage, tall);
    EXPECT_FALSE(renderer.save(tallPage, size, QStringLiteral("kit-dialog-scrolled") + suffix).isEmpty());
    // Read only after save, which has laid the page out at this size.
    EXPECT_LE(tall->geometry().height(), size.height());
    EXPECT_GE(tall->geometry().top(), 0);
    tall->dismiss();

    SamplePage snackPage;
    testing::FakeClock clock;
    // One host serves all three bars and is cleared between them, so that each picture starts
    // afresh.
    auto* host = new SnackBarHost(&snackPage, &clock);
    host->showSnackBar(SnackBar(i18n::tr(QStringLiteral("已复制"))));
    EXPECT_FALSE(renderer.save(snackPage, size, QStringLiteral("kit-snackbar-floating") + suffix)
                     .isEmpty());
    host->clear();
    // The action does nothing, as the test pictures its button and never presses it.
    host->showSnackBar(SnackBar(i18n::tr(QStringLiteral("无法打开浏览器，请复制官网地址后访问")))
                           .persistent()
                           .withAction(i18n::tr(QStringLiteral("复制地址")), [] {}));
    EXPECT_FALSE(renderer.save(snackPage, size, QStringLiteral("kit-snackbar-action") + suffix)
                     .isEmpty());
    host->clear();
    host->showSnackBar(SnackBar(i18n::tr(QStringLiteral("已是最新版本"))).standardPlacement());
    EXPECT_FALSE(renderer.save(snackPage, size, QStringLiteral("kit-snackbar-standard") + suffix)
                     .isEmpty());
  }
}

// Two languages, two sizes and five pictures for each pair give 20 files.
INSTANTIATE_TEST_SUITE_P(Languages, OverlayScreenshotTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui

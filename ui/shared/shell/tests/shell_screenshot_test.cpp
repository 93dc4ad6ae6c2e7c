// Renders the frame over the landscape into build/screenshots/ for review: the shell in both
// languages at 1280 x 720, its small layout, and a plain page with the title bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/shell/windows_desktop_shell.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/widgets/language_selector.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

// The landscape filling the window with the frame over it.
class Window : public QWidget {
 public:
  Window(Ticker& ticker, bool active) : background(new ShanshuiBackground(ticker, active, this)) {}
  void setContent(QWidget* widget) {
    content = widget;
    content->setParent(this);
    content->show();
  }
  void resizeEvent(QResizeEvent*) override {
    background->setGeometry(rect());
    if (content) content->setGeometry(rect());
  }
  ShanshuiBackground* background;
  QWidget* content = nullptr;
};

class ShellScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadAppFonts(QString()));
    applyAppTheme(*qApp);
    runTask(language.initialize());
  }
  void TearDown() override { runTask(language.select(LanguageChoice::zh)); }

  void setLanguage(LanguageChoice choice) {
    runTask(language.select(choice));
    applyAppFont(*qApp);
  }
  void save(Window& window, QSize size, const QString& name) {
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
    // Let the birds fly a little way into their loop.
    rig.frames->runFor(3000ms);
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(FERROWYN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    ASSERT_TRUE(window.grab().save(folder + "/" + name));
  }
  // A page as the inner pages look: the title bar over the landscape, retitled with the language.
  QWidget* regionPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new InkTopBar(i18n::tr(QStringLiteral("变更国家和地区")), [] {});
    QObject::connect(&language, &AppLanguage::changed, bar,
                     [bar] { bar->setTitle(i18n::tr(QStringLiteral("变更国家和地区"))); });
    column->addWidget(bar);
    column->addStretch(1);
    return page;
  }
  WindowsDesktopShell* shell() {
    WindowsDesktopShell::Fields fields;
    fields.selectedIndex = 1;
    fields.onNavigate = [](int) {};
    fields.onRoutingModeChanged = [](MihomoRoutingMode) {};
    fields.captureMode = WindowsCaptureMode::tun;
    return new WindowsDesktopShell(language, regionPage(), fields);
  }

  testing::TickerRig rig;
  testing::FakeSecureStore store;
  AppLanguage language{store, [] { return QStringList{"zh-CN"}; }};
};

TEST_F(ShellScreenshots, TheShellInBothLanguagesAndItsSmallLayout) {
  Window window(rig.ticker, true);
  window.setContent(shell());
  save(window, {1280, 720}, QStringLiteral("shell_zh_1280x720.png"));
  save(window, {860, 600}, QStringLiteral("shell_small_zh_860x600.png"));
  setLanguage(LanguageChoice::en);
  save(window, {1280, 720}, QStringLiteral("shell_en_1280x720.png"));
  save(window, {560, 600}, QStringLiteral("shell_small_en_560x600.png"));
}

TEST_F(ShellScreenshots, APlainPageOverTheStillLandscape) {
  Window window(rig.ticker, false);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* line = new QLabel(i18n::tr(QStringLiteral("山水之间，自在相连")));
  column->addWidget(line);
  auto* selector = new LanguageSelector(language);
  selector->setMaximumWidth(360);
  column->addWidget(selector);
  column->addStretch(1);
  window.setContent(new AppScaffold(body, i18n::tr(QStringLiteral("登录账号"))));
  save(window, {1280, 720}, QStringLiteral("app_scaffold_zh_1280x720.png"));
}

}  // namespace
}  // namespace ferrowyn::ui

// Renders the frame over the landscape into build/screenshots/ for review: the shell in both
// languages at 1280 x 720 and in its small layout, and a plain page over the still landscape.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/shell/windows_desktop_shell.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/widgets/language_selector.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::PageRenderer;

// The landscape filling the window with the frame over it, as the home flow shows them.
class Window : public QWidget {
 public:
  Window(Ticker& ticker, bool active, QWidget* content)
      : _background(new ShanshuiBackground(ticker, active, this)), _content(content) {
    _content->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _background->setGeometry(rect());
    _content->setGeometry(rect());
  }

 private:
  ShanshuiBackground* _background;
  QWidget* _content;
};

// An inner page: its title bar over the landscape, retitled when the language changes.
QWidget* regionPage(AppLanguage& language) {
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

TEST(ShellScreenshots, TheShellInBothLanguagesAndItsSmallLayout) {
  PageRenderer renderer(QStringLiteral("zh"));
  testing::TickerRig rig;
  WindowsDesktopShell::Fields fields;
  fields.selectedIndex = 1;
  fields.onNavigate = [](int) {};
  fields.onRoutingModeChanged = [](MihomoRoutingMode) {};
  fields.captureMode = WindowsCaptureMode::tun;
  Window window(rig.ticker, true,
                new WindowsDesktopShell(renderer.language(), regionPage(renderer.language()), fields));
  // The birds a little way into their loop.
  rig.frames->runFor(3000ms);
  for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
    renderer.setLanguage(language);
    EXPECT_FALSE(renderer.save(window, {1280, 720}, QStringLiteral("shell_1280x720")).isEmpty());
    EXPECT_FALSE(renderer.save(window, {860, 600}, QStringLiteral("shell_small_860x600")).isEmpty());
  }
}

TEST(ShellScreenshots, APlainPageOverTheStillLandscape) {
  PageRenderer renderer(QStringLiteral("zh"));
  testing::TickerRig rig;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(i18n::tr(QStringLiteral("山水之间，自在相连"))));
  auto* selector = new LanguageSelector(renderer.language());
  selector->setMaximumWidth(360);
  column->addWidget(selector);
  column->addStretch(1);
  Window window(rig.ticker, false, new AppScaffold(body, i18n::tr(QStringLiteral("登录账号"))));
  EXPECT_FALSE(renderer.save(window, {1280, 720}, QStringLiteral("app_scaffold_1280x720")).isEmpty());
}

}  // namespace
}  // namespace ferrowyn::ui

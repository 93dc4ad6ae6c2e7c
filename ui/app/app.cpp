/*
 * Shows the root view: a page colour, a landscape backdrop over it, and above both the update gate
 * with the router's pages. The constructor sets up the theme, accessibility, keyboard support and
 * language; bootstrap() comes after it, and until that has awaited the language there is no
 * router, navigator or gate. From then on the router's change signal drives the gate and the
 * backdrop's visibility, while the composition's language signal re-applies the locale, toolkit
 * texts, fonts and title.
 */
#include "ui/app/app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QTranslator>

#include "ui/app/router/app_router.h"
#include "ui/core/config/build_settings.h"
#include "ui/core/localization/translate.h"
#include "ui/core/network/http_client.h"
#include "ui/features/updates/presentation/update_gate.h"
#include "ui/shared/accessibility/kit_accessibility.h"
#include "ui/shared/background/landscape_backdrop.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/widgets/scroll_area_accessible.h"

namespace ferrowyn::ui {
namespace {

constexpr QRgb kPageColor = 0xFFEDECE4;

}  // namespace

AppSettings AppSettings::fromBuild(HomeFlowFactory homeFlow) {
  return AppSettings{std::move(homeFlow), systemUrlOpener(), buildReleaseSource(),
                     build_settings::productVersion()};
}

// The backdrop gets its ticker through the _composition member, because the parameter has already
// been moved from; this needs _composition to stay declared before _background.
App::App(std::unique_ptr<AppComposition> composition, AppSettings settings, QWidget* parent)
    : QWidget(parent),
      _composition(std::move(composition)),
      _settings(std::move(settings)),
      _background(addLandscapeBackdrop(*this, _composition->ticker())) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyAppTheme(*app);
  installScrollAreaAccessibility();
  installKeyboardOwner();
  installKitAccessibility();
  connect(&_composition->language(), &AppLanguage::changed, this, &App::_applyLanguage);
  // The signal reports later changes only, so the current language is applied once by hand.
  _applyLanguage();
}

App::~App() {
  // Works on a copy of the list, since each deletion takes the child out of children(). Left to
  // the QWidget destructor, the pages would go only after the router and composition members were
  // destroyed.
  const QObjectList kids = children();
  for (QObject* child : kids) {
    if (child->isWidgetType()) delete child;
  }
  if (_toolkitTexts) QCoreApplication::removeTranslator(_toolkitTexts.get());
}

QCoro::Task<void> App::bootstrap() {
  // The view can be deleted while the language is being read; the guarded pointer lets the
  // coroutine notice that before it touches a member.
  QPointer<App> self(this);
  const bool ready = co_await _composition->initializeLanguage();
  if (!self || !ready) co_return;
  _composition->startSessionRestore();
  // The router's first sync already sees the restore under way, so it starts on the splash page.
  _buildRouter();
  _composition->startAnalytics();
}

void App::buildBackdropAhead(QSize expected) {
  _background->buildAhead(expected, devicePixelRatioF());
}

void App::_buildRouter() {
  // A second bootstrap() keeps the existing router and gate.
  if (_router) return;
  _router = std::make_unique<AppRouter>(*_composition, _settings.homeFlow);
  AppRouterDelegate& delegate = _router->routerDelegate();
  _navigator = delegate.build(nullptr);
  AppComposition& c = *_composition;
  _releaseClient = std::make_unique<HttpClient>(c.clock(), kReleaseFetchTimeout);
  _gate = new UpdateGate(
      UpdateGateSettings{
          updateCollaborators(c.clock(), c.store(), _settings.releases, _settings.productVersion,
                              *_releaseClient),
          c.lifecycle(),
          c.language(),
          _settings.releases.websiteUrl,
          _settings.openUrl,
          // Never over the splash page.
          [&delegate] { return delegate.currentPath().route != AppRoute::splash; },
      },
      _navigator, _navigator, this);
  connect(&delegate, &AppRouterDelegate::changed, _gate, &UpdateGate::notifyRouteChanged);
  // Every page of the home flow lays its own landscape over all of itself: the one beneath
  // would be painted for nothing under each of its frames.
  const auto coverBackdrop = [this, &delegate] {
    _background->setVisible(delegate.currentPath().route != AppRoute::home);
  };
  connect(&delegate, &AppRouterDelegate::changed, this, coverBackdrop);
  // Sets the visibility for the route the router already has; the signal covers only later ones.
  coverBackdrop();
  // The gate is in no layout, so its size is set here and again in resizeEvent().
  _gate->setGeometry(rect());
  _gate->show();
}

void App::_applyLanguage() {
  AppLanguage& language = _composition->language();
  const QLocale locale = language.locale();
  QLocale::setDefault(locale);
  setLocale(locale);
  // The toolkit's own texts (context menus, standard buttons) follow the locale when its
  // translations are installed.
  if (_toolkitTexts) QCoreApplication::removeTranslator(_toolkitTexts.get());
  _toolkitTexts = std::make_unique<QTranslator>();
  // For a de_DE locale this tries names such as qtbase_de_DE.qm and qtbase_de.qm; if none loads,
  // nothing is installed and the toolkit keeps its built-in texts.
  if (_toolkitTexts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(_toolkitTexts.get());
  }
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyAppFont(*app);
  setWindowTitle(i18n::tr(QStringLiteral("澜帆 VPN")));
}

void App::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(kPageColor));
}

void App::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_gate) _gate->setGeometry(rect());
}

}  // namespace ferrowyn::ui

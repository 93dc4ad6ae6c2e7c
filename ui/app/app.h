#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "ui/app/app_composition.h"
#include "ui/app/router/home_flow_dependencies.h"
#include "ui/features/updates/data/release_fetch.h"
#include "ui/features/updates/presentation/update_gate.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/desktop/url_opener.h"

class QTranslator;

namespace ferrowyn::ui {
class HttpClient;
}

namespace ferrowyn::ui {

class AppRouter;
class ShanshuiBackground;

// What the root view is built with besides the composition root.
struct AppSettings {
  HomeFlowFactory homeFlow;
  UrlOpener openUrl;
  // Where the release manifest and the download page are.
  ReleaseSource releases;
  // The installed product version ("0.1.19+20").
  QString productVersion;

  // The desktop's browser and this build's settings.
  static AppSettings fromBuild(HomeFlowFactory homeFlow);
};

// The root view the runner shows. It owns the composition root and, from the moment the
// start-up sequence reaches it, the router: the page colour with the still ink landscape,
// and over it the update gate around the router's navigator. The title, the locale and the
// fonts follow the interface language.
class App final : public QWidget {
  Q_OBJECT

 public:
  explicit App(std::unique_ptr<AppComposition> composition, AppSettings settings,
               QWidget* parent = nullptr);
  // Deletes the pages before the router and the composition they hold references into.
  ~App() override;

  // The start-up sequence: the language first (awaited), then the session restore (started),
  // the router and its pages, then the start-up analytics (started). Never fails.
  QCoro::Task<void> bootstrap();
  // From now on the landscape behind the pages is built off the GUI thread, starting at once for
  // the size the root view is about to get: the first frame shows its paper instead of waiting,
  // and the landscape comes up over it a moment later.
  void buildBackdropAhead(QSize expected);

  AppComposition& composition() { return *_composition; }
  // Null until bootstrap() has built the router.
  AppRouter* router() const { return _router.get(); }
  Navigator* navigator() const { return _navigator; }
  UpdateGate* updateGate() const { return _gate; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _buildRouter();
  void _applyLanguage();

  std::unique_ptr<AppComposition> _composition;
  AppSettings _settings;
  std::unique_ptr<AppRouter> _router;
  // The update check's manifest client; a fetch still waiting ends with it.
  std::unique_ptr<HttpClient> _releaseClient;
  std::unique_ptr<QTranslator> _toolkitTexts;
  ShanshuiBackground* _background;
  QPointer<Navigator> _navigator;
  QPointer<UpdateGate> _gate;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/features/updates/presentation/update_controller.h"
#include "ui/shared/desktop/url_opener.h"

namespace ferrowyn::ui {

class AppLanguage;
class AppLifecycle;
class Navigator;

struct UpdateGateSettings {
  UpdateController::Collaborators controller;
  AppLifecycle& lifecycle;
  AppLanguage& language;
  // The website's origin without a trailing slash; the download page lies below it.
  QString websiteUrl;
  UrlOpener openUrl;
  // Whether an update may be offered now (not while the splash page shows).
  std::function<bool()> permitted;
};

// Wraps the routed application and offers a newer release in a dialog over the navigator:
// once after start-up, after each route change and on each return to the foreground, only while
// the app is in the foreground and `permitted` allows it. A dialog closed outside its buttons
// leaves the update pending, to be shown again at the next trigger without another fetch.
// Widgets below it reach its controller and the manual check through UpdateScope::of().
class UpdateGate : public QWidget {
  Q_OBJECT

 public:
  // Takes the child (the router's output) and shows dialogs over the navigator's window.
  UpdateGate(UpdateGateSettings settings, QWidget* child, Navigator* navigator,
             QWidget* parent = nullptr);
  ~UpdateGate() override;

  UpdateController& controller() { return _controller; }
  QWidget* child() const { return _child; }
  bool isDialogOpen() const { return _dialogOpen; }
  bool hasPendingUpdate() const { return _pending; }

  // The route changed: check again on the next turn, once the new page is in place.
  void notifyRouteChanged();
  // The manual check ("检查更新"): forced, and it reports every outcome.
  void checkManually();

  // "<website>/#download", or "/en#download" for the English interface.
  QUrl downloadPage() const;

 private:
  QCoro::Task<void> _check(bool manual);
  QCoro::Task<void> _offer(AppRelease release);
  bool _mayOffer() const;
  void _scheduleCheck();
  void _showSnackBar(const QString& text);

  UpdateGateSettings _settings;
  UpdateController _controller;
  QWidget* _child;
  QPointer<Navigator> _navigator;
  bool _dialogOpen = false;
  bool _pending = false;
  bool _resumed;
};

// What the gate offers the widgets below it; none above a widget that no gate wraps.
struct UpdateScope {
  UpdateController* controller = nullptr;
  bool enabled = false;
  std::function<void()> checkManually;

  static std::optional<UpdateScope> of(const QWidget* widget);
};

}  // namespace ferrowyn::ui

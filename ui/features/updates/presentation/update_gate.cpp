/*
 * Decides when a newer release may be offered and carries the user's answer through. Start-up and
 * route changes queue a check for the next event-loop turn, while a return to the foreground and a
 * manual check start one directly. _check fetches unless a found release is still pending, then
 * hands the release to _offer, which awaits the dialog, records the dismissal and may open the
 * download page. _pending and _dialogOpen carry the state between checks that overlap or follow
 * one another.
 */
#include "ui/features/updates/presentation/update_gate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/core/lifecycle/app_lifecycle.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/updates/presentation/update_dialog.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/overlay/snack_bar_host.h"

namespace ferrowyn::ui {

// _controller is built from _settings because the parameter has been moved from by then; this
// relies on _settings being declared before _controller in the class.
UpdateGate::UpdateGate(UpdateGateSettings settings, QWidget* child, Navigator* navigator,
                       QWidget* parent)
    : QWidget(parent),
      _settings(std::move(settings)),
      _controller(_settings.controller),
      _child(child),
      _navigator(navigator),
      _resumed(_settings.lifecycle.isResumed()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (_child != nullptr) layout->addWidget(_child);
  connect(&_settings.lifecycle, &AppLifecycle::resumedChanged, this, [this](bool resumed) {
    _resumed = resumed;
    if (resumed) _check(false);
  });
  _scheduleCheck();
}

UpdateGate::~UpdateGate() { _controller.dispose(); }

void UpdateGate::notifyRouteChanged() { _scheduleCheck(); }

void UpdateGate::checkManually() { _check(true); }

QUrl UpdateGate::downloadPage() const {
  const bool english = _settings.language.languageCode() == QLatin1String("en");
  return QUrl(_settings.websiteUrl +
              (english ? QStringLiteral("/en#download") : QStringLiteral("/#download")));
}

void UpdateGate::_scheduleCheck() {
  // The timer has this as its context, so a gate destroyed before the next turn runs no check.
  QTimer::singleShot(0, this, [this] { _check(false); });
}

bool UpdateGate::_mayOffer() const {
  return _resumed && !_dialogOpen && (!_settings.permitted || _settings.permitted());
}

QCoro::Task<void> UpdateGate::_check(bool manual) {
  // Turns null when the gate is destroyed during an await, so it must be tested before any member
  // is touched again.
  QPointer<UpdateGate> self(this);
  try {
    if (!_mayOffer()) co_return;
    // A release that was found but not yet answered is offered again without a new fetch.
    UpdateResult result = UpdateResult::available;
    if (!_pending) {
      result = co_await _controller.check(manual);
      if (!self) co_return;
    }
    if (result == UpdateResult::available) _pending = true;
    // Asked again because the app may have left the foreground, or another dialog may have opened,
    // during the fetch. _pending then stays true for a found release, and the next permitted
    // trigger offers it.
    if (!_mayOffer() || !_navigator) co_return;
    switch (result) {
      case UpdateResult::available:
        // Cleared before the dialog opens; _offer sets it again if no button answers.
        _pending = false;
        if (_controller.latestRelease()) co_await _offer(*_controller.latestRelease());
        break;
      case UpdateResult::current:
        if (manual) _showSnackBar(i18n::tr(QStringLiteral("已是最新版本")));
        break;
      case UpdateResult::failed:
        if (manual) _showSnackBar(i18n::tr(QStringLiteral("暂时无法检查更新，请稍后重试")));
        break;
      case UpdateResult::skipped:
        break;
    }
  } catch (...) {
    // Automatic checks fail silently; a cancellation means the window is going away.
  }
}

QCoro::Task<void> UpdateGate::_offer(AppRelease release) {
  QPointer<UpdateGate> self(this);
  // Stays true through the dismissal and the browser attempt, not just while the dialog shows, so
  // _mayOffer turns away triggers that arrive in between.
  _dialogOpen = true;
  std::optional<bool> answer;
  try {
    answer = co_await showDialog<bool>(_navigator, new UpdateDialog(release, _settings.language));
  } catch (...) {
    // The navigator went away with the dialog; nothing was answered.
    if (self) _dialogOpen = false;
    co_return;
  }
  if (!self) co_return;
  if (!answer) {
    // Closed outside its buttons: offered again at the next trigger.
    _pending = true;
    _dialogOpen = false;
    co_return;
  }
  // Both buttons put this version off for a day.
  co_await _controller.dismiss();
  if (!self) co_return;
  if (*answer && _resumed) {
    const QUrl page = downloadPage();
    bool opened = false;
    try {
      opened = _settings.openUrl && _settings.openUrl(page);
    } catch (...) {
      opened = false;
    }
    if (!opened && _navigator) {
      const QString address = page.toString();
      SnackBarHost::of(_navigator)->showSnackBar(
          SnackBar(i18n::tr(QStringLiteral("无法打开浏览器，请复制官网地址后访问")))
              .persistent()
              .withAction(i18n::tr(QStringLiteral("复制地址")),
                          [address] { QGuiApplication::clipboard()->setText(address); }));
    }
  }
  _dialogOpen = false;
}

void UpdateGate::_showSnackBar(const QString& text) {
  if (_navigator) SnackBarHost::of(_navigator)->showSnackBar(SnackBar(text));
}

std::optional<UpdateScope> UpdateScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    auto* gate = qobject_cast<UpdateGate*>(const_cast<QWidget*>(w));
    if (gate == nullptr) continue;
    QPointer<UpdateGate> target(gate);
    // The callback may outlive the gate, so it holds a QPointer and does nothing once the gate is
    // gone.
    return UpdateScope{&gate->controller(), true, [target] {
                         if (target) target->checkManually();
                       }};
  }
  return std::nullopt;
}

}  // namespace ferrowyn::ui

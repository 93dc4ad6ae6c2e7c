#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/core/async/lifetime.h"
#include "ui/features/devices/domain/device_snapshot.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ferrowyn::ui {

class AppLanguage;
class InkTopBar;
class ProgressRing;
class Ticker;

// The devices bound to the account against its limit. Removing another device takes its card
// away at once and then reloads; removing this installation leaves the rest to the home flow,
// which signs out. The snapshot shown survives failed loads and failed removals.
class DeviceScreen : public QWidget {
  Q_OBJECT

 public:
  using LoadDevices = std::function<QCoro::Task<DeviceSnapshot>()>;
  using OnRemove = std::function<QCoro::Task<void>(BoundDevice)>;

  DeviceScreen(LoadDevices loadDevices, OnRemove onRemove, std::function<void()> onBack,
               AppLanguage& language, Ticker* ticker, QWidget* parent = nullptr);

  bool isBusy() const { return _isBusy; }
  const std::optional<DeviceSnapshot>& snapshot() const { return _deviceSnapshot; }
  // The failure text on the page, translated, or empty.
  QString errorText() const;
  QToolButton* refreshButton() const { return _refresh; }
  QPushButton* reloadButton() const { return _reload; }
  // The remove button of each card, in order.
  const QList<QPushButton*>& removeButtons() const { return _removeButtons; }

  // "暂无记录" for none, else the local time to the minute.
  static QString formatDate(const std::optional<QDateTime>& at);
  // At most the last 8 characters.
  static QString shortId(const QString& deviceId);

 private:
  QCoro::Task<void> _load();
  QCoro::Task<void> _remove(BoundDevice device);
  void _render();
  void _rebuildList();
  void _retranslate();

  LoadDevices _loadDevices;
  OnRemove _onRemove;
  AppLanguage& _language;
  std::optional<DeviceSnapshot> _deviceSnapshot;
  bool _isBusy = false;
  // A translation key.
  std::optional<QString> _error;
  Lifetime _lifetime;

  InkTopBar* _topBar;
  QToolButton* _refresh;
  QWidget* _listHolder;
  QVBoxLayout* _listColumn;
  QList<QPushButton*> _removeButtons;
  ProgressRing* _progress;
  QLabel* _errorLabel;
  QPushButton* _reload;
};

}  // namespace ferrowyn::ui

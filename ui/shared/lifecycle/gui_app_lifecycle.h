#pragma once

#include <QMetaObject>

#include "ui/core/lifecycle/app_lifecycle.h"

namespace ferrowyn::ui {

// The lifecycle of the running QGuiApplication: resumed while the application is active.
// Counted as resumed until the first state notice, because some platforms (offscreen among
// them) start inactive and never report a change. At quit it detaches: it reports not resumed
// and detached once and follows no further notices, so nothing animates during teardown.
class GuiAppLifecycle final : public AppLifecycle {
  Q_OBJECT

 public:
  explicit GuiAppLifecycle(QObject* parent = nullptr);

  bool isResumed() const override { return _resumed; }
  void detach();

 private:
  void _setResumed(bool resumed);

  bool _resumed = true;
  bool _detached = false;
  QMetaObject::Connection _stateNotices;
};

}  // namespace ferrowyn::ui

/*
 * Turns application state notices into a resumed flag and, on detach(), stops following them
 * before reporting the end.
 */
#include "ui/shared/lifecycle/gui_app_lifecycle.h"

#include <QGuiApplication>

namespace ferrowyn::ui {

GuiAppLifecycle::GuiAppLifecycle(QObject* parent) : AppLifecycle(parent) {
  auto* app = qGuiApp;
  if (app == nullptr) return;
  _stateNotices = connect(app, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            _setResumed(state == Qt::ApplicationActive);
                          });
  connect(app, &QCoreApplication::aboutToQuit, this, &GuiAppLifecycle::detach);
}

void GuiAppLifecycle::detach() {
  if (_detached) return;
  _detached = true;
  disconnect(_stateNotices);
  _setResumed(false);
  emit detached();
}

void GuiAppLifecycle::_setResumed(bool resumed) {
  // Only changes are reported: Inactive followed by Hidden gives one notice, and detaching while
  // already inactive gives no second one.
  if (_resumed == resumed) return;
  _resumed = resumed;
  emit resumedChanged(resumed);
}

}  // namespace ferrowyn::ui

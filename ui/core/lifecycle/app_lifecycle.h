#pragma once

#include <QObject>

namespace ferrowyn::ui {

// Whether the application is in the foreground ("resumed"). Animated views and the ticker pause
// while it is not. The real one follows the window system (GuiAppLifecycle in ui/shared);
// tests use testing::FakeAppLifecycle.
class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AppLifecycle() override;

  virtual bool isResumed() const = 0;

 signals:
  // Sent only when isResumed() changes.
  void resumedChanged(bool resumed);
  // Sent once, when the application is about to quit; no notice follows it.
  void detached();
};

}  // namespace ferrowyn::ui

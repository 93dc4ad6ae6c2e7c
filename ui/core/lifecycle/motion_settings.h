#pragma once

#include <QObject>

namespace ferrowyn::ui {

// The two switches besides the lifecycle that decide whether anything animates: ticker mode
// (off while the views are not to move, for example while the window is hidden) and the
// platform's "animations disabled" accessibility setting. With animations disabled, animated
// views show their final picture at once.
class MotionSettings : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~MotionSettings() override;

  virtual bool tickerModeEnabled() const = 0;
  virtual bool animationsDisabled() const = 0;

 signals:
  // Either flag changed; listeners re-read both.
  void changed();
};

// Motion settings that whoever owns them sets: the composition root (Qt 6.4 reports no
// platform animation setting, so it starts with ticker mode on and animations enabled) and
// tests.
class SettableMotionSettings final : public MotionSettings {
  Q_OBJECT

 public:
  using MotionSettings::MotionSettings;

  bool tickerModeEnabled() const override { return _tickerModeEnabled; }
  bool animationsDisabled() const override { return _animationsDisabled; }

  void setTickerModeEnabled(bool enabled);
  void setAnimationsDisabled(bool disabled);

 private:
  bool _tickerModeEnabled = true;
  bool _animationsDisabled = false;
};

}  // namespace ferrowyn::ui

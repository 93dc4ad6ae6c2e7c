/*
 * The setters ignore an unchanged value and emit changed() after storing a new one, so listeners
 * that re-read the flags see it.
 */
#include "ui/core/lifecycle/motion_settings.h"

namespace ferrowyn::ui {

MotionSettings::~MotionSettings() = default;

void SettableMotionSettings::setTickerModeEnabled(bool enabled) {
  if (_tickerModeEnabled == enabled) return;
  _tickerModeEnabled = enabled;
  emit changed();
}

void SettableMotionSettings::setAnimationsDisabled(bool disabled) {
  if (_animationsDisabled == disabled) return;
  _animationsDisabled = disabled;
  emit changed();
}

}  // namespace ferrowyn::ui

/*
 * Switches the resumed state and signals only real changes, so detaching while not resumed emits
 * just detached.
 */
#include "ui/core/testing/fake_app_lifecycle.h"

namespace ferrowyn::ui::testing {

void FakeAppLifecycle::setResumed(bool resumed) {
  if (_resumed == resumed) return;
  _resumed = resumed;
  emit resumedChanged(resumed);
}

void FakeAppLifecycle::detach() {
  setResumed(false);
  emit detached();
}

}  // namespace ferrowyn::ui::testing

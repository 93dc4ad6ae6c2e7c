#pragma once

#include "ui/core/lifecycle/app_lifecycle.h"

namespace ferrowyn::ui::testing {

// A lifecycle the test switches; resumed at creation, like the real one.
class FakeAppLifecycle final : public AppLifecycle {
  Q_OBJECT

 public:
  using AppLifecycle::AppLifecycle;

  bool isResumed() const override { return _resumed; }
  void setResumed(bool resumed);
  // The application quits: not resumed, then detached.
  void detach();

 private:
  bool _resumed = true;
};

}  // namespace ferrowyn::ui::testing

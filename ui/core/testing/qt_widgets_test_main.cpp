// GoogleTest entry for page and widget tests: a QApplication must exist before any test runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <cstdio>

#include "ui/core/testing/display_scale.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!ferrowyn::ui::testing::takeRegisteredDisplayScale(argc, argv)) {
    std::fprintf(stderr, "--display-scale wants a positive number\n");
    return 2;
  }
  // Test discovery runs the binary without the test's environment; never reach for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A run registered at a scale that its screen does not have would test scale 1 under the
  // other's name.
  const qreal registered = ferrowyn::ui::testing::registeredDisplayScale();
  const qreal shown = app.primaryScreen() ? app.primaryScreen()->devicePixelRatio() : 1.0;
  if (!qFuzzyCompare(shown, registered)) {
    std::fprintf(stderr, "registered at display scale %g, the screen has %g: QT_SCALE_FACTOR=%s\n",
                 registered, shown, qgetenv("QT_SCALE_FACTOR").constData());
    return 1;
  }
  return RUN_ALL_TESTS();
}

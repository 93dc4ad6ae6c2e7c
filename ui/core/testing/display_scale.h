#pragma once

#include <QtGlobal>

namespace ferrowyn::ui::testing {

// The display scale a test run is registered at: ferrowyn_add_test's SCALES runs a binary again
// with QT_SCALE_FACTOR set and --display-scale=<factor> on its command line. The environment
// makes the scale, the argument says which one was meant, so a factor lost on the way shows as
// a window at another scale instead of passing as a run at that scale. Run by hand without the
// argument, it is the scale QT_SCALE_FACTOR asks for, else 1.
//
//   ASSERT_EQ(window.devicePixelRatioF(), registeredDisplayScale());
qreal registeredDisplayScale();

// Takes --display-scale=<factor> off the command line; false when its factor is no positive
// number. The test main calls it before the application object is made.
bool takeRegisteredDisplayScale(int& argc, char** argv);

}  // namespace ferrowyn::ui::testing

/*
 * Settles which display scale a run stands for: a factor taken from the command line wins, and
 * QT_SCALE_FACTOR is read only when none was registered. The arguments must therefore be taken
 * before the scale is asked for.
 */
#include "ui/core/testing/display_scale.h"

#include <QByteArray>
#include <QString>

namespace ferrowyn::ui::testing {
namespace {

// Without the argument, the run is meant to be at the scale its environment asks for.
qreal fromEnvironment() {
  bool isNumber = false;
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&isNumber);
  return isNumber && factor > 0 ? factor : 1.0;
}

// 0 means no factor was registered; accepted factors are above 0.
qreal registered = 0;

}  // namespace

qreal registeredDisplayScale() { return registered > 0 ? registered : fromEnvironment(); }

bool takeRegisteredDisplayScale(int& argc, char** argv) {
  const QByteArray option("--display-scale=");
  int kept = 1;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (!arg.startsWith(option)) {
      // Other arguments move down over the removed ones: "t --display-scale=1.5 -x" becomes "t -x"
      // with argc 2.
      argv[kept++] = argv[i];
      continue;
    }
    bool isNumber = false;
    const double factor = arg.mid(option.size()).toDouble(&isNumber);
    if (isNumber && factor > 0) {
      registered = factor;
    } else {
      ok = false;
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return ok;
}

}  // namespace ferrowyn::ui::testing

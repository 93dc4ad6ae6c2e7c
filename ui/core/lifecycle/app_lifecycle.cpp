/*
 * Holds only the interface's destructor, defaulted out of line.
 */
#include "ui/core/lifecycle/app_lifecycle.h"

namespace ferrowyn::ui {

AppLifecycle::~AppLifecycle() = default;

}  // namespace ferrowyn::ui

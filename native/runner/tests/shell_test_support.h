#pragma once

#include <QApplication>
#include <vector>

#include "native/embedding/window_message.h"

namespace ferrowyn::testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "runner_tests";
  static char* argv[] = {name, nullptr};
  // Left alive to the end of the process, like the runner's own.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline size_t CountOf(const std::vector<WindowMessage>& messages, WindowMessageType type) {
  size_t count = 0;
  for (const WindowMessage& message : messages) count += message.type == type ? 1 : 0;
  return count;
}

}  // namespace ferrowyn::testing

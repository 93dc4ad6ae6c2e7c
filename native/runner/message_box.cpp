#include "native/runner/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "native/runner/display_check.h"

namespace ferrowyn {
namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

QMessageBox::Icon QtIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kError:
      return QMessageBox::Critical;
    case MessageBoxIcon::kWarning:
      return QMessageBox::Warning;
    case MessageBoxIcon::kInformation:
      return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon) {
  if (Hook()) {
    Hook()(text, caption, icon);
    return;
  }
  // Before the runner's QApplication exists (a failed start) the box needs one of its own.
  std::unique_ptr<QApplication> own_app;
  if (QApplication::instance() == nullptr) {
    // With no display to show it on, the box's text goes to standard error.
    DisplayCheck display(0, nullptr);
    if (display.unavailable()) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      return;
    }
    static int argc = 1;
    static char name[] = "oarlight";
    static char* argv[] = {name, nullptr};
    own_app = std::make_unique<QApplication>(argc, argv);
    display.Close();
  }
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void SetMessageBoxHookForTesting(MessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace ferrowyn

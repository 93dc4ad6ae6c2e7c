#pragma once

#include <QRect>
#include <string>

#include "native/embedding/window_message.h"
#include "native/platform/user_settings_store.h"
#include "native/runner/desktop_shell.h"

class QWidget;

namespace ferrowyn {

// The runner's plain top-level window on the desktop shell: created hidden at a logical origin
// and size, one child content filling the client area, the title bar following the user's app
// theme, and the end of the event loop when it is destroyed with quit-on-close set. Every
// message of the window reaches HandleMessage. GUI thread only.
class Win32Window {
 public:
  // shell and settings must outlive the window.
  Win32Window(DesktopShell& shell, UserSettingsStore& settings);
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Destroys a window this object already has, creates the new one hidden and runs OnCreated.
  // False when the window cannot be created or OnCreated fails.
  bool Create(const std::string& title, int x, int y, int width, int height);
  // OnDestroyed, then the window goes.
  void Destroy();
  // Makes child the client area's content and focuses it; the caller keeps ownership.
  void SetChildContent(QWidget* child);
  void Show();
  void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }
  QRect GetClientArea() const;
  // The shell while the window exists; nullptr before creation and after destruction.
  DesktopShell* GetHandle() const { return window_handle_ ? &shell_ : nullptr; }
  // Dark title bar exactly when AppsUseLightTheme reads 0; unchanged when it cannot be read.
  void UpdateTheme();

 protected:
  virtual WindowMessageResult HandleMessage(const WindowMessage& message);
  virtual bool OnCreated() { return true; }
  virtual void OnDestroyed() {}

  DesktopShell& shell() { return shell_; }

 private:
  // The shell's handler: every message of the window goes to the object.
  WindowMessageResult WndProc(const WindowMessage& message) { return HandleMessage(message); }

  DesktopShell& shell_;
  UserSettingsStore& settings_;
  bool quit_on_close_ = false;
  bool window_handle_ = false;
  QWidget* child_content_ = nullptr;
};

}  // namespace ferrowyn

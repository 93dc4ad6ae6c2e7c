/*
 * Keeps one window on the shell and routes its messages through the virtual HandleMessage. Create
 * first clears an earlier window, then installs the message handler and creates the new one;
 * window_handle_ records whether it exists and gates GetHandle. Destroy and a kDestroy message
 * both end in the same cleared state.
 */
#include "native/runner/win32_window.h"

#include "native/runner/theme_preference.h"

namespace ferrowyn {

Win32Window::Win32Window(DesktopShell& shell, UserSettingsStore& settings)
    : shell_(shell), settings_(settings) {}

Win32Window::~Win32Window() {
  // A virtual call from a base destructor reaches the base version, so a subclass's OnDestroyed
  // doesn't run from here.
  Destroy();
  shell_.SetMessageHandler(nullptr);
}

bool Win32Window::Create(const std::string& title, int x, int y, int width, int height) {
  Destroy();
  shell_.SetMessageHandler([this](const WindowMessage& message) { return WndProc(message); });
  // The shell scales the logical origin and size to the screen's pixel density.
  if (!shell_.CreateTopLevelWindow(title, x, y, width, height)) return false;
  // Set before OnCreated so GetHandle already returns the shell there.
  window_handle_ = true;
  UpdateTheme();
  return OnCreated();
}

void Win32Window::Destroy() {
  // Runs even with no window, and again through kDestroy when there is one, so overrides must
  // tolerate repeated calls.
  OnDestroyed();
  if (window_handle_) {
    shell_.DestroyWindow();  // delivers kDestroy while the window still exists
    window_handle_ = false;
  }
  child_content_ = nullptr;
}

void Win32Window::SetChildContent(QWidget* child) {
  child_content_ = child;
  shell_.SetChildContent(child);
}

void Win32Window::Show() { shell_.ShowNormal(); }

QRect Win32Window::GetClientArea() const { return shell_.ClientArea(); }

void Win32Window::UpdateTheme() {
  if (std::optional<bool> dark = AppsUseDarkTheme(settings_)) shell_.SetDarkTitleBar(*dark);
}

WindowMessageResult Win32Window::HandleMessage(const WindowMessage& message) {
  switch (message.type) {
    case WindowMessageType::kDestroy:
      OnDestroyed();
      window_handle_ = false;
      child_content_ = nullptr;
      if (quit_on_close_) shell_.PostQuit(0);
      return 0;
    case WindowMessageType::kSize:
      if (child_content_ != nullptr) shell_.FitChildContent();
      return 0;
    case WindowMessageType::kActivate:
      if (child_content_ != nullptr) shell_.FocusChildContent();
      return 0;
    case WindowMessageType::kThemeChange:
      UpdateTheme();
      return 0;
    default:
      return shell_.DefaultHandling(message);
  }
}

}  // namespace ferrowyn

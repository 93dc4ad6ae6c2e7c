#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "native/runner/desktop_shell.h"
#include "native/runner/shell_window.h"
#include "native/runner/suspend_source.h"

namespace ferrowyn {

class TerminationSignal;
class WindowCommandServer;

struct QtDesktopShellOptions {
  // The session's private folder for the window's command socket; empty for the default.
  std::string session_folder;
  // Where suspend and resume come from (the program passes logind's); none: the shell hears of
  // no sleep.
  SuspendSource* suspend_source = nullptr;
};

// The smallest client area the window asks for, in logical pixels: half of a 1280 x 800 laptop
// screen at 125 % holds it, and every page of the UI fits its width. A shorter or narrower screen
// bounds it to its own available area.
inline constexpr int kMinimumWindowWidth = 480;
inline constexpr int kMinimumWindowHeight = 520;

// The desktop shell on Qt: a QWidget window, QTimers, QSystemTrayIcon and QMenu. Besides the
// window's own events it delivers: "exit" on the window's command socket and SIGTERM as
// kExitRequest (while the window exists; "restore" there restores and raises the window), the
// session manager's commit request as kQueryEndSession and its order to quit (the session's
// real end, which a cancelled logout never sends) as kEndSession, the suspend source's notices
// as kPowerBroadcast, a tray host that appears again as kTrayHostRestart, and on a tray host
// that reports no double-click (a StatusNotifierItem host) its primary activation as the
// double-click.
// Needs the QApplication. GUI thread only.
class QtDesktopShell final : public QObject, public DesktopShell {
 public:
  explicit QtDesktopShell(QtDesktopShellOptions options = {});
  ~QtDesktopShell() override;

  void SetMessageHandler(MessageHandler handler) override;
  bool CreateTopLevelWindow(const std::string& title, int x, int y, int width, int height) override;
  void DestroyWindow() override;
  bool HasWindow() const override;
  WindowMessageResult DefaultHandling(const WindowMessage& message) override;
  void PostWindowMessage(const WindowMessage& message) override;
  void PostQuit(int exit_code) override;
  void SetChildContent(QWidget* child) override;
  void FitChildContent() override;
  void FocusChildContent() override;
  QRect ClientArea() const override;
  void ShowNormal() override;
  void Hide() override;
  void RestoreAndRaise() override;
  bool IsVisible() const override;
  bool StartTimer(uint32_t id, uint32_t period_ms) override;
  void StopTimer(uint32_t id) override;
  bool AddTrayIcon(const std::string& tooltip) override;
  bool ModifyTrayIcon(const std::string& tooltip) override;
  void RemoveTrayIcon() override;
  std::optional<uint32_t> TrackPopupMenu(const std::vector<TrayMenuItem>& items) override;
  void SetDarkTitleBar(bool dark) override;

  // Runs the session-end query; returns whether the session may end. The session manager's
  // commit request comes here; tests call it directly. The end itself comes later, if at all.
  bool QuerySessionEnd();

  // Tests: the menu's choice comes from hook instead of the screen (empty: the real menu).
  using PopupMenuHook = std::function<std::optional<uint32_t>(const std::vector<TrayMenuItem>&)>;
  void SetPopupMenuHookForTesting(PopupMenuHook hook) { menu_hook_ = std::move(hook); }
  // What the tray icon and the title bar show now.
  QWidget* window_widget() const { return window_.data(); }
  bool tray_icon_visible() const;
  std::string tray_tooltip() const;
  std::optional<bool> dark_title_bar() const { return dark_title_bar_; }
  bool command_socket_listening() const { return command_server_ != nullptr; }

 private:
  // Sees the application's quit event: the session manager's order to quit.
  bool eventFilter(QObject* watched, QEvent* event) override;
  WindowMessageResult Deliver(const WindowMessage& message);
  bool OnCommand(const std::string& command);
  // Looks whether a tray host is there now; host_window_changed: the platform announced a
  // change of the host's window.
  void WatchTrayHost(bool host_window_changed);
  void SetTrayToolTip(const std::string& tooltip);
  // False on a StatusNotifierItem host, which reports only its primary activation. The bus's
  // first answer is kept; without one (no answer within the check's time-out) true, asked again.
  bool TrayHostReportsDoubleClicks();

  QtDesktopShellOptions options_;
  MessageHandler handler_;
  QPointer<ShellWindow> window_;
  QPointer<QWidget> child_;
  std::map<uint32_t, std::unique_ptr<QTimer>> timers_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QTimer tray_host_watch_;
  QTimer tray_host_changed_;
  // Whether a tray host was there at the last look (at window creation, then at every change
  // the platform announces or, where it announces none, every kTrayHostWatchMs).
  bool tray_host_available_ = false;
  bool tray_host_announced_ = false;
  bool destroying_ = false;
  std::unique_ptr<WindowCommandServer> command_server_;
  std::unique_ptr<TerminationSignal> termination_;
  PopupMenuHook menu_hook_;
  std::optional<bool> dark_title_bar_;
  std::optional<bool> tray_host_reports_double_clicks_;  // none until the bus answered
};

}  // namespace ferrowyn

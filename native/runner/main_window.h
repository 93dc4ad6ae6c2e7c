#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/embedding/ui_project.h"
#include "native/embedding/ui_view_controller.h"
#include "native/engine/vpn_runtime.h"
#include "native/runner/vpn_channel_handler.h"
#include "native/runner/win32_window.h"

namespace ferrowyn {

inline constexpr uint32_t kHeartbeatTimerId = 20;
inline constexpr uint32_t kHeartbeatPeriodMs = 100;

// The tray menu's entries.
inline constexpr uint32_t kTrayOpenItem = 101;
inline constexpr uint32_t kTrayDisconnectItem = 102;
inline constexpr uint32_t kTrayExitItem = 103;
inline constexpr uint32_t kTrayConnectItem = 104;
inline constexpr char kTrayOpenText[] = "打开澜帆";
inline constexpr char kTrayConnectText[] = "连接";
inline constexpr char kTrayDisconnectText[] = "断开连接";
inline constexpr char kTrayExitText[] = "退出";
inline constexpr char kTrayTooltipConnected[] = "Ferrowyn - 已连接";
inline constexpr char kTrayTooltipNotConnected[] = "Ferrowyn - 未连接";

// The runner's main window: hosts the UI application, owns the connection engine and the VPN
// channel's handler, keeps the tray icon with its menu, hides to the tray instead of closing,
// disconnects on suspend and when the session ends, and runs the 100 ms heartbeat that delivers
// finished channel operations and keeps the tray's tooltip current. GUI thread only.
class MainWindow : public Win32Window {
 public:
  // Makes the engine (in the runner: not in service mode) once the UI application runs.
  using RuntimeFactory = std::function<std::unique_ptr<VpnRuntime>()>;

  MainWindow(DesktopShell& shell, UserSettingsStore& settings, const UiProject& project,
             RuntimeFactory make_runtime);
  ~MainWindow() override;

  // Adds the tray icon, or refreshes its tooltip from the engine's state.
  void UpdateTrayIcon();

  // For tests.
  bool tray_icon_added() const { return tray_icon_added_; }
  bool quitting() const { return quitting_; }
  UiViewController* view_controller() const { return view_controller_.get(); }
  VpnRuntime* runtime() const { return runtime_.get(); }
  VpnChannelHandler* channel_handler() const { return channel_handler_.get(); }

 protected:
  WindowMessageResult HandleMessage(const WindowMessage& message) override;
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  std::vector<TrayMenuItem> TrayMenuItems();
  void RunTrayMenu();

  bool tray_icon_added_ = false;
  bool quitting_ = false;
  UiProject project_;
  RuntimeFactory make_runtime_;
  std::unique_ptr<UiViewController> view_controller_;
  std::unique_ptr<VpnRuntime> runtime_;
  std::unique_ptr<VpnChannelHandler> channel_handler_;
};

}  // namespace ferrowyn

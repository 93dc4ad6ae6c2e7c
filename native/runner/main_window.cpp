#include "native/runner/main_window.h"

#include <string>

namespace ferrowyn {
namespace {

std::string StateName(VpnRuntime& runtime) {
  const RuntimeResult state = runtime.GetState();
  const auto* name = std::get_if<std::string>(&state.value);
  return name != nullptr ? *name : std::string();
}

}  // namespace

MainWindow::MainWindow(DesktopShell& shell, UserSettingsStore& settings, const UiProject& project,
                       RuntimeFactory make_runtime)
    : Win32Window(shell, settings), project_(project), make_runtime_(std::move(make_runtime)) {}

MainWindow::~MainWindow() {
  channel_handler_.reset();
  runtime_.reset();
  view_controller_.reset();
}

bool MainWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;

  const QRect client = GetClientArea();
  view_controller_ = std::make_unique<UiViewController>(client.width(), client.height(), project_);
  UiEngine* engine = view_controller_->engine();
  UiView* view = view_controller_->view();
  if (engine == nullptr || view == nullptr) return false;
  // The toolkit's plug-ins (secure store, URL launcher) live inside the Qt UI application; none
  // is registered on the runner's side.

  runtime_ = make_runtime_();  // replays a journal left by an earlier run
  channel_handler_ = std::make_unique<VpnChannelHandler>(*runtime_);
  channel_handler_->Register(&engine->messenger());

  SetChildContent(view->native_window());

  // Shown once the UI application has drawn; the forced redraw makes sure a frame follows.
  engine->SetNextFrameCallback([this] { Show(); });
  view->ForceRedraw();

  UpdateTrayIcon();
  shell().StartTimer(kHeartbeatTimerId, kHeartbeatPeriodMs);
  return true;
}

void MainWindow::OnDestroyed() {
  shell().StopTimer(kHeartbeatTimerId);
  shell().RemoveTrayIcon();
  // Waits for running channel tasks; replies still owed are dropped.
  channel_handler_.reset();
  // Disconnects: the proxy goes back and mihomo stops before the loop ends.
  runtime_.reset();
  view_controller_.reset();
}

WindowMessageResult MainWindow::HandleMessage(const WindowMessage& message) {
  switch (message.type) {
    case WindowMessageType::kExitRequest:
      quitting_ = true;
      shell().PostWindowMessage(WindowMessage::Of(WindowMessageType::kClose));
      return 0;
    case WindowMessageType::kQueryEndSession:
      // Stays set even when the session's end is cancelled: a later close ends the program.
      quitting_ = true;
      return 1;
    case WindowMessageType::kEndSession:
      if (message.session_ending) {
        if (runtime_) runtime_->Disconnect();
        return 0;
      }
      break;
    case WindowMessageType::kClose:
      if (!quitting_ && tray_icon_added_) {
        shell().Hide();
        return 0;
      }
      break;
    case WindowMessageType::kTimer:
      if (message.timer_id == kHeartbeatTimerId) {
        if (channel_handler_) channel_handler_->PollPendingResults();
        UpdateTrayIcon();
        return 0;
      }
      break;
    case WindowMessageType::kPowerBroadcast:
      if (message.power_event == PowerEvent::kSuspend) {
        // Down before the machine sleeps; the UI application is not told.
        if (runtime_) runtime_->Disconnect();
        return 1;
      }
      break;
    case WindowMessageType::kTrayCallback:
      if (message.tray_mouse == TrayMouseEvent::kLeftButtonDoubleClick) {
        shell().RestoreAndRaise();
      } else if (message.tray_mouse == TrayMouseEvent::kRightButtonUp) {
        RunTrayMenu();
      }
      return 0;
    case WindowMessageType::kTrayHostRestart:
      tray_icon_added_ = false;
      UpdateTrayIcon();
      return 0;
    default:
      break;
  }

  if (view_controller_ && view_controller_->view() != nullptr) {
    if (auto answer = view_controller_->view()->HandleTopLevelWindowMessage(message)) {
      return *answer;
    }
  }
  if (message.type == WindowMessageType::kFontChange && view_controller_ &&
      view_controller_->engine() != nullptr) {
    view_controller_->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(message);
}

std::vector<TrayMenuItem> MainWindow::TrayMenuItems() {
  const bool operation_pending = channel_handler_ && channel_handler_->HasPendingOperation();
  bool can_connect = false;
  if (runtime_) {
    const std::string state = StateName(*runtime_);  // never waits for the engine's lock
    can_connect = (state == "idle" || state == "error") && channel_handler_ && !operation_pending;
  }
  return {
      {kTrayOpenItem, kTrayOpenText, true, false},
      {kTrayConnectItem, kTrayConnectText, can_connect, false},
      {kTrayDisconnectItem, kTrayDisconnectText, !operation_pending, false},
      {0, "", true, true},
      {kTrayExitItem, kTrayExitText, true, false},
  };
}

void MainWindow::RunTrayMenu() {
  const std::optional<uint32_t> chosen = shell().TrackPopupMenu(TrayMenuItems());
  if (!chosen) return;
  switch (*chosen) {
    case kTrayOpenItem:
      shell().RestoreAndRaise();
      break;
    case kTrayConnectItem:
      if (channel_handler_) {
        shell().RestoreAndRaise();
        channel_handler_->NotifyTrayConnect();  // not sent if an operation became pending
      }
      break;
    case kTrayDisconnectItem:
      if (runtime_) {
        if (channel_handler_) channel_handler_->NotifyTunnelStopped();
        runtime_->Disconnect();
        UpdateTrayIcon();
      }
      break;
    case kTrayExitItem:
      quitting_ = true;
      shell().PostWindowMessage(WindowMessage::Of(WindowMessageType::kClose));
      break;
    default:
      break;
  }
}

void MainWindow::UpdateTrayIcon() {
  if (!runtime_) return;
  const std::string tooltip =
      StateName(*runtime_) == "connected" ? kTrayTooltipConnected : kTrayTooltipNotConnected;
  const bool accepted =
      tray_icon_added_ ? shell().ModifyTrayIcon(tooltip) : shell().AddTrayIcon(tooltip);
  // A refused add is tried again at the next tick.
  if (accepted) tray_icon_added_ = true;
}

}  // namespace ferrowyn

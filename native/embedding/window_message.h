#pragma once

#include <cstdint>

namespace ferrowyn {

// The messages that reach the runner's top-level window: the platform's window backend turns
// its events into these, so one handler can dispatch them in a fixed order (and tests can feed
// sequences of them).
enum class WindowMessageType {
  kClose,            // the user or the program asks the window to close
  kDestroy,          // the window is being destroyed
  kSize,             // the client area changed size
  kActivate,         // the window became active
  kTimer,            // a window timer fired (timer_id)
  kExitRequest,      // the registered "Ferrowyn.Exit" message
  kQueryEndSession,  // the session is about to end; answer non-zero to let it end
  kEndSession,       // the session ends (session_ending) or its end was cancelled
  kPowerBroadcast,   // a power event (power_event)
  kTrayCallback,     // the tray icon's callback (tray_mouse)
  kTrayHostRestart,  // the registered "TaskbarCreated" message: the tray host was restarted
  kFontChange,       // the system's fonts changed
  kThemeChange,      // the colours or the light/dark setting changed
};

enum class PowerEvent { kSuspend, kResume, kOther };

// The mouse message a tray callback carries.
enum class TrayMouseEvent { kLeftButtonUp, kLeftButtonDoubleClick, kRightButtonUp, kOther };

struct WindowMessage {
  WindowMessageType type = WindowMessageType::kClose;
  uint32_t timer_id = 0;
  bool session_ending = false;
  PowerEvent power_event = PowerEvent::kOther;
  TrayMouseEvent tray_mouse = TrayMouseEvent::kOther;

  static WindowMessage Of(WindowMessageType type) {
    WindowMessage message;
    message.type = type;
    return message;
  }
  static WindowMessage Timer(uint32_t id) {
    WindowMessage message = Of(WindowMessageType::kTimer);
    message.timer_id = id;
    return message;
  }
  static WindowMessage EndSession(bool ending) {
    WindowMessage message = Of(WindowMessageType::kEndSession);
    message.session_ending = ending;
    return message;
  }
  static WindowMessage Power(PowerEvent event) {
    WindowMessage message = Of(WindowMessageType::kPowerBroadcast);
    message.power_event = event;
    return message;
  }
  static WindowMessage Tray(TrayMouseEvent mouse) {
    WindowMessage message = Of(WindowMessageType::kTrayCallback);
    message.tray_mouse = mouse;
    return message;
  }
};

// What a window procedure returns (LRESULT).
using WindowMessageResult = int64_t;

}  // namespace ferrowyn

#pragma once

#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/embedding/window_message.h"

class QWidget;

namespace ferrowyn {

// One entry of the tray's popup menu.
struct TrayMenuItem {
  uint32_t id = 0;  // what the menu returns when the entry is chosen; 0 for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;
};

// The desktop around the runner's one top-level window: the window itself, its timers, the
// tray icon and its popup menu, and the title bar's theme. Everything the desktop tells the
// window (close, timers, the exit request, the session's end, suspend, tray clicks, a restarted
// tray host, font and theme changes) arrives as a WindowMessage at the one handler, on the GUI
// thread, so the runner dispatches all of it in one place.
// GUI thread only.
class DesktopShell {
 public:
  // Returns the message's result (non-zero lets a session end go ahead).
  using MessageHandler = std::function<WindowMessageResult(const WindowMessage& message)>;

  virtual ~DesktopShell() = default;

  virtual void SetMessageHandler(MessageHandler handler) = 0;

  // Creates the window hidden, with the title, at the origin and size given in logical units
  // (the desktop scales them to the screen's pixel density). An existing window is destroyed
  // first. False when the window cannot be created.
  virtual bool CreateTopLevelWindow(const std::string& title, int x, int y, int width,
                                    int height) = 0;
  // Delivers kDestroy while the window still exists, then destroys it with its timers.
  virtual void DestroyWindow() = 0;
  virtual bool HasWindow() const = 0;
  // What the desktop does with a message nobody handled: a close destroys the window, a size
  // change fits the child content to the client area, activation focuses it; the rest gives 0.
  virtual WindowMessageResult DefaultHandling(const WindowMessage& message) = 0;
  // Delivers message on a later turn of the event loop; dropped if the window is gone by then.
  virtual void PostWindowMessage(const WindowMessage& message) = 0;
  // Ends the event loop with exit_code once control returns to it.
  virtual void PostQuit(int exit_code) = 0;

  // The hosted child (the UI application's view): made a child of the window, sized to the
  // client area and focused. The caller keeps ownership.
  virtual void SetChildContent(QWidget* child) = 0;
  virtual void FitChildContent() = 0;
  virtual void FocusChildContent() = 0;
  virtual QRect ClientArea() const = 0;

  virtual void ShowNormal() = 0;
  virtual void Hide() = 0;
  // Shown, un-minimised and brought to the foreground.
  virtual void RestoreAndRaise() = 0;
  virtual bool IsVisible() const = 0;

  // A repeating window timer; a timer with the same id is replaced. False without a window.
  virtual bool StartTimer(uint32_t id, uint32_t period_ms) = 0;
  virtual void StopTimer(uint32_t id) = 0;

  // The tray icon with its tooltip (cut to 127 characters). Adding fails while the desktop has
  // no tray host; modifying fails when the icon is not there.
  virtual bool AddTrayIcon(const std::string& tooltip) = 0;
  virtual bool ModifyTrayIcon(const std::string& tooltip) = 0;
  virtual void RemoveTrayIcon() = 0;
  // Shows the menu at the cursor and returns the chosen entry's id; nothing when the menu was
  // dismissed.
  virtual std::optional<uint32_t> TrackPopupMenu(const std::vector<TrayMenuItem>& items) = 0;

  // The title bar's dark mode.
  virtual void SetDarkTitleBar(bool dark) = 0;
};

}  // namespace ferrowyn

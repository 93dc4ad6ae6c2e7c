/*
 * Stands in for the desktop so that window code can be driven without one: calls from the window
 * change plain fields, which the test reads or presets directly. Messages travel the other way
 * through Deliver, which hands them to the installed handler, or to DefaultHandling when there is
 * none. Posted messages wait in a queue until PumpPosted, so a test can look at the state between
 * the posting and the handling. Destroying the window first tells the handler and only then clears
 * the fields.
 */
#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "native/runner/desktop_shell.h"

namespace ferrowyn::testing {

// A desktop shell that only records: the window's visibility, timers, the tray icon (accepted
// or refused as the test says), posted messages (delivered when the test pumps them), the quit
// request and the popup menu (answered by the test's chooser).
class FakeDesktopShell final : public DesktopShell {
 public:
  using Chooser = std::function<std::optional<uint32_t>(const std::vector<TrayMenuItem>&)>;

  void SetMessageHandler(MessageHandler handler) override { handler_ = std::move(handler); }
  bool CreateTopLevelWindow(const std::string& title, int x, int y, int width,
                            int height) override {
    // A second creation takes the old window down first, so the handler still gets kDestroy for
    // it.
    DestroyWindow();
    window_ = true;
    title_ = title;
    area_ = QRect(0, 0, width, height);
    origin_ = QPoint(x, y);
    return true;
  }
  void DestroyWindow() override {
    // A handler that calls DestroyWindow again while it handles kDestroy returns here instead of
    // recursing.
    if (!window_ || destroying_) return;
    destroying_ = true;
    // Sent while window_ is still true, so the handler finds its timers and child in place. A
    // timer it starts now is cleared below with the others.
    Deliver(WindowMessage::Of(WindowMessageType::kDestroy));
    destroying_ = false;
    window_ = false;
    visible_ = false;
    timers_.clear();
    // The child is detached, not deleted. The QPointer is null if the handler has already deleted
    // the widget.
    if (child_) child_->setParent(nullptr);
    child_ = nullptr;
  }
  bool HasWindow() const override { return window_; }
  WindowMessageResult DefaultHandling(const WindowMessage& message) override {
    default_handled_.push_back(message.type);
    if (message.type == WindowMessageType::kClose) DestroyWindow();
    if (message.type == WindowMessageType::kQueryEndSession) return 1;
    return 0;
  }
  void PostWindowMessage(const WindowMessage& message) override {
    if (window_) posted_.push_back(message);
  }
  void PostQuit(int exit_code) override { quit_ = exit_code; }
  void SetChildContent(QWidget* child) override { child_ = child; }
  void FitChildContent() override { ++fits_; }
  void FocusChildContent() override {}
  QRect ClientArea() const override { return window_ ? area_ : QRect(); }
  void ShowNormal() override { visible_ = window_; }
  void Hide() override { visible_ = false; }
  void RestoreAndRaise() override {
    visible_ = window_;
    ++raises_;
  }
  bool IsVisible() const override { return visible_; }
  bool StartTimer(uint32_t id, uint32_t period_ms) override {
    if (!window_) return false;
    // Starting a timer again replaces its period. Nothing fires by itself: the test delivers the
    // timer messages.
    timers_[id] = period_ms;
    return true;
  }
  void StopTimer(uint32_t id) override { timers_.erase(id); }
  bool AddTrayIcon(const std::string& tooltip) override {
    // Counted before the refusal, so that refused attempts show up too.
    ++tray_adds_;
    if (!tray_host_) return false;
    tray_ = true;
    tooltip_ = tooltip;
    return true;
  }
  bool ModifyTrayIcon(const std::string& tooltip) override {
    ++tray_modifies_;
    if (!tray_) return false;
    tooltip_ = tooltip;
    return true;
  }
  void RemoveTrayIcon() override { tray_ = false; }
  std::optional<uint32_t> TrackPopupMenu(const std::vector<TrayMenuItem>& items) override {
    menus_.push_back(items);
    return chooser_ ? chooser_(items) : std::nullopt;
  }
  void SetDarkTitleBar(bool dark) override { dark_ = dark; }

  // What the desktop sends.
  WindowMessageResult Deliver(const WindowMessage& message) {
    return handler_ ? handler_(message) : DefaultHandling(message);
  }
  void PumpPosted() {
    while (!posted_.empty()) {
      WindowMessage message = posted_.front();
      // Taken off the queue before delivery, because the handler may post more. Those go out in
      // the same pump, and once the window is gone the rest are dropped.
      posted_.pop_front();
      if (window_) Deliver(message);
    }
  }
  // The tray menu is opened and the chooser picks.
  void ChooseFromMenu(Chooser chooser) {
    // Set for this one menu only. The handler runs inside Deliver, so the choice is made before
    // the chooser is cleared, and a menu opened later without one gets no choice.
    chooser_ = std::move(chooser);
    Deliver(WindowMessage::Tray(TrayMouseEvent::kRightButtonUp));
    chooser_ = nullptr;
  }

  bool tray_host_ = true;
  bool window_ = false;
  bool visible_ = false;
  bool destroying_ = false;
  std::string title_;
  QRect area_;
  QPoint origin_;
  QPointer<QWidget> child_;
  std::map<uint32_t, uint32_t> timers_;
  bool tray_ = false;
  std::string tooltip_;
  int tray_adds_ = 0;
  int tray_modifies_ = 0;
  int raises_ = 0;
  int fits_ = 0;
  std::optional<bool> dark_;
  std::optional<int> quit_;
  std::deque<WindowMessage> posted_;
  std::vector<WindowMessageType> default_handled_;
  std::vector<std::vector<TrayMenuItem>> menus_;

 private:
  MessageHandler handler_;
  Chooser chooser_;
};

}  // namespace ferrowyn::testing

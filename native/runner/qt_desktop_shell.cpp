#include "native/runner/qt_desktop_shell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>

#include "native/runner/status_notifier_host.h"
#include "native/runner/termination_signal_linux.h"
#include "native/runner/window_command_server_linux.h"
#include "native/runner/window_command_socket_linux.h"

namespace ferrowyn {
namespace {

// The notification area keeps at most this many characters of a tooltip.
constexpr int kTooltipLimit = 127;
// How often the shell looks whether a tray host has (re)appeared.
constexpr int kTrayHostWatchMs = 250;

QIcon AppIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1F, 0x4E, 0x79));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 28, 28);
  painter.setBrush(QColor(0xF4, 0xF1, 0xEA));
  painter.drawPolygon(QPolygon({QPoint(16, 6), QPoint(16, 22), QPoint(8, 22)}));
  return QIcon(pixmap);
}

TrayMouseEvent MouseEventFor(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return TrayMouseEvent::kLeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
      return TrayMouseEvent::kRightButtonUp;
    case QSystemTrayIcon::Trigger:
      return TrayMouseEvent::kLeftButtonUp;
    default:
      return TrayMouseEvent::kOther;
  }
}

}  // namespace

QtDesktopShell::QtDesktopShell(QtDesktopShellOptions options) : options_(std::move(options)) {
  if (options_.suspend_source != nullptr) {
    options_.suspend_source->SetHandler(
        [this](PowerEvent event) { Deliver(WindowMessage::Power(event)); });
  }
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The commit request only asks: another program may still cancel the logout.
    QObject::connect(app, &QGuiApplication::commitDataRequest, this,
                     [this](QSessionManager& manager) {
                       if (!QuerySessionEnd()) manager.cancel();
                     });
    // Once every program agreed, the session manager tells the application to quit.
    app->installEventFilter(this);
  }
  // On X11 the platform announces every change of the tray host's window at once, so nothing
  // needs to look for a host; elsewhere the shell looks every kTrayHostWatchMs.
  tray_host_changed_.setSingleShot(true);
  tray_host_changed_.setInterval(0);
  QObject::connect(&tray_host_changed_, &QTimer::timeout, this, [this] { WatchTrayHost(true); });
  if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface()) {
    // QPlatformNativeInterface derives from QObject alone; its header is not public.
    auto* object = reinterpret_cast<QObject*>(native);
    const int signal = object->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)");
    const int slot = tray_host_changed_.metaObject()->indexOfSlot("start()");
    if (signal >= 0 && slot >= 0) {
      tray_host_announced_ = static_cast<bool>(
          QObject::connect(object, object->metaObject()->method(signal), &tray_host_changed_,
                           tray_host_changed_.metaObject()->method(slot)));
    }
  }
  tray_host_watch_.setInterval(kTrayHostWatchMs);
  QObject::connect(&tray_host_watch_, &QTimer::timeout, this, [this] { WatchTrayHost(false); });
}

QtDesktopShell::~QtDesktopShell() {
  if (options_.suspend_source != nullptr) options_.suspend_source->SetHandler(nullptr);
  handler_ = nullptr;  // destruction is not a message
  DestroyWindow();
  RemoveTrayIcon();
}

void QtDesktopShell::SetMessageHandler(MessageHandler handler) { handler_ = std::move(handler); }

WindowMessageResult QtDesktopShell::Deliver(const WindowMessage& message) {
  if (handler_) return handler_(message);
  return DefaultHandling(message);
}

bool QtDesktopShell::CreateTopLevelWindow(const std::string& title, int x, int y, int width,
                                          int height) {
  DestroyWindow();
  auto* window = new ShellWindow([this](const WindowMessage& message) { Deliver(message); });
  window->setWindowTitle(QString::fromStdString(title));
  window->setWindowIcon(AppIcon());
  // Qt places windows in device-independent pixels and scales them by the screen's pixel ratio
  // itself, which is the DPI scaling a logical origin and size need.
  if (QScreen* screen = QGuiApplication::screenAt(QPoint(x, y))) window->setScreen(screen);
  window->SetMinimumSizeWithinScreen(QSize(kMinimumWindowWidth, kMinimumWindowHeight));
  window->setGeometry(x, y, width, height);
  window_ = window;

  // SIGTERM is caught before the window can be found: whoever finds it may end it at once.
  termination_ = std::make_unique<TerminationSignal>(
      [this] { Deliver(WindowMessage::Of(WindowMessageType::kExitRequest)); });
  auto path = WindowCommandSocketPath(title, options_.session_folder);
  if (path) {
    auto server = std::make_unique<WindowCommandServer>(
        [this](const std::string& command) { return OnCommand(command); });
    // A window that cannot be found by its title still works.
    if (server->Listen(*path)) command_server_ = std::move(server);
  }
  tray_host_available_ = QSystemTrayIcon::isSystemTrayAvailable();
  if (!tray_host_announced_) tray_host_watch_.start();
  return true;
}

bool QtDesktopShell::OnCommand(const std::string& command) {
  if (command == kWindowCommandRestore) {
    RestoreAndRaise();
    return true;
  }
  if (command == kWindowCommandExit) {
    PostWindowMessage(WindowMessage::Of(WindowMessageType::kExitRequest));
    return true;
  }
  return false;
}

void QtDesktopShell::DestroyWindow() {
  if (!window_ || destroying_) return;
  destroying_ = true;
  Deliver(WindowMessage::Of(WindowMessageType::kDestroy));
  destroying_ = false;
  ShellWindow* window = window_.data();
  window_.clear();
  timers_.clear();
  tray_host_watch_.stop();
  command_server_.reset();
  termination_.reset();
  // The child belongs to its owner, not to the window.
  if (child_ && child_->parentWidget() == window) child_->setParent(nullptr);
  child_.clear();
  window->Detach();
  window->hide();
  // Maybe inside the window's own event handler: delete it once that has returned.
  window->deleteLater();
}

bool QtDesktopShell::HasWindow() const { return window_ != nullptr; }

WindowMessageResult QtDesktopShell::DefaultHandling(const WindowMessage& message) {
  switch (message.type) {
    case WindowMessageType::kClose:
      DestroyWindow();
      return 0;
    case WindowMessageType::kSize:
      FitChildContent();
      return 0;
    case WindowMessageType::kActivate:
      FocusChildContent();
      return 0;
    case WindowMessageType::kQueryEndSession:
      return 1;
    default:
      return 0;
  }
}

void QtDesktopShell::PostWindowMessage(const WindowMessage& message) {
  if (!window_) return;
  QPointer<ShellWindow> target = window_;
  QMetaObject::invokeMethod(
      this,
      [this, target, message] {
        if (target && target == window_) Deliver(message);
      },
      Qt::QueuedConnection);
}

void QtDesktopShell::PostQuit(int exit_code) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [exit_code] { QCoreApplication::exit(exit_code); },
      Qt::QueuedConnection);
}

void QtDesktopShell::SetChildContent(QWidget* child) {
  if (!window_ || child == nullptr) return;
  child_ = child;
  // Until the event loop runs, Qt tells no widget of a new application font, and the UI
  // application sets its own while it starts: the window takes it up now, so that the content
  // is not laid out once in the font it had before.
  QEvent font_changed(QEvent::ApplicationFontChange);
  QCoreApplication::sendEvent(window_.data(), &font_changed);
  child->setParent(window_.data());
  FitChildContent();
  child->show();
  child->setFocus();
}

void QtDesktopShell::FitChildContent() {
  if (window_ && child_) child_->setGeometry(window_->rect());
}

void QtDesktopShell::FocusChildContent() {
  if (!window_ || !child_) return;
  // The window remembers which of its widgets had the keyboard (a field, a dialog over the
  // content): that one gets it back, as a child window keeps its own focus. The content itself
  // takes it only when none of them had it.
  QWidget* inner = window_->focusWidget();
  if (inner != nullptr && inner != window_.data() && window_->isAncestorOf(inner) &&
      inner->isVisible() && inner->isEnabled()) {
    inner->setFocus(Qt::ActiveWindowFocusReason);
    return;
  }
  child_->setFocus(Qt::ActiveWindowFocusReason);
}

QRect QtDesktopShell::ClientArea() const { return window_ ? window_->rect() : QRect(); }

void QtDesktopShell::ShowNormal() {
  if (window_) window_->showNormal();
}

void QtDesktopShell::Hide() {
  if (window_) window_->hide();
}

void QtDesktopShell::RestoreAndRaise() {
  if (!window_) return;
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

bool QtDesktopShell::IsVisible() const { return window_ && window_->isVisible(); }

bool QtDesktopShell::StartTimer(uint32_t id, uint32_t period_ms) {
  if (!window_) return false;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(static_cast<int>(period_ms));
  QObject::connect(timer.get(), &QTimer::timeout, this,
                   [this, id] { Deliver(WindowMessage::Timer(id)); });
  timer->start();
  timers_[id] = std::move(timer);
  return true;
}

void QtDesktopShell::StopTimer(uint32_t id) { timers_.erase(id); }

bool QtDesktopShell::AddTrayIcon(const std::string& tooltip) {
  // Refused at every tick while there is no host: the answer is known without asking the
  // display again, unless a change of the host was announced and not looked at yet.
  if (tray_host_changed_.isActive() || tray_host_watch_.isActive()) {
    tray_host_available_ = QSystemTrayIcon::isSystemTrayAvailable();
  }
  if (!tray_host_available_) return false;
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(AppIcon());
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       TrayMouseEvent event = MouseEventFor(reason);
                       // A host that never reports a double-click reports its primary
                       // activation as Trigger: there that is the click that restores.
                       if (reason == QSystemTrayIcon::Trigger && !TrayHostReportsDoubleClicks()) {
                         event = TrayMouseEvent::kLeftButtonDoubleClick;
                       }
                       Deliver(WindowMessage::Tray(event));
                     });
  }
  SetTrayToolTip(tooltip);
  tray_->show();
  return true;
}

bool QtDesktopShell::ModifyTrayIcon(const std::string& tooltip) {
  if (!tray_ || !tray_->isVisible() || !tray_host_available_) return false;
  SetTrayToolTip(tooltip);
  return true;
}

void QtDesktopShell::SetTrayToolTip(const std::string& tooltip) {
  // The icon is refreshed at every tick; the same text again changes nothing on the screen.
  const QString text = QString::fromStdString(tooltip).left(kTooltipLimit);
  if (tray_->toolTip() != text) tray_->setToolTip(text);
}

void QtDesktopShell::RemoveTrayIcon() {
  if (!tray_) return;
  tray_->hide();
  tray_.reset();
}

bool QtDesktopShell::TrayHostReportsDoubleClicks() {
  // Qt chooses the kind of tray icon once for the process; asked at the first click, and
  // again at the next one as long as the bus gave no answer (that click counts as on a host
  // that reports double-clicks).
  if (!tray_host_reports_double_clicks_) {
    const std::optional<bool> status_notifier_host = StatusNotifierHostRegistered();
    if (!status_notifier_host) return true;
    tray_host_reports_double_clicks_ = !*status_notifier_host;
  }
  return *tray_host_reports_double_clicks_;
}

bool QtDesktopShell::tray_icon_visible() const { return tray_ && tray_->isVisible(); }

std::string QtDesktopShell::tray_tooltip() const {
  return tray_ ? tray_->toolTip().toStdString() : std::string();
}

void QtDesktopShell::WatchTrayHost(bool host_window_changed) {
  const bool available = QSystemTrayIcon::isSystemTrayAvailable();
  // A host that went and came back between two looks has a new window: a restart too.
  const bool appeared = available && (!tray_host_available_ || host_window_changed);
  tray_host_available_ = available;
  if (appeared && window_) Deliver(WindowMessage::Of(WindowMessageType::kTrayHostRestart));
}

std::optional<uint32_t> QtDesktopShell::TrackPopupMenu(const std::vector<TrayMenuItem>& items) {
  if (menu_hook_) return menu_hook_(items);
  QMenu menu;
  for (const TrayMenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    action->setEnabled(item.enabled);
    action->setData(item.id);
  }
  if (window_ && window_->isVisible()) window_->activateWindow();
  // Like a menu that returns its command: modal until chosen or dismissed.
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen == nullptr) return std::nullopt;
  return chosen->data().toUInt();
}

void QtDesktopShell::SetDarkTitleBar(bool dark) {
  // Window decorations on Linux follow the desktop's own theme; only the wish is kept.
  dark_title_bar_ = dark;
}

bool QtDesktopShell::QuerySessionEnd() {
  return Deliver(WindowMessage::Of(WindowMessageType::kQueryEndSession)) != 0;
}

bool QtDesktopShell::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && window_ &&
      !destroying_) {
    Deliver(WindowMessage::EndSession(true));
  }
  return false;  // the application goes on to close its windows and quit
}

}  // namespace ferrowyn

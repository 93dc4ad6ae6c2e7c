#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include "native/runner/status_notifier_host.h"

namespace ferrowyn {
namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// The whole question is one call with this time-out: it blocks the window thread.
constexpr int kCallTimeoutMs = 500;

}  // namespace

std::optional<bool> StatusNotifierHostRegistered() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Asked of the watcher straight away: the bus itself answers when nobody owns its name, so
  // no separate call (with D-Bus's own 25 s time-out) asks whether it is there.
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                    "org.freedesktop.DBus.Properties", "Get");
  get.setAutoStartService(false);  // a watcher that is not running is not started for this
  get << QString(kWatcherService) << QString("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) {
    if (reply.arguments().isEmpty()) return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
  }
  // No watcher: the bus's own answer.
  const QString error = reply.errorName();
  if (error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
      error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
    return false;
  }
  return std::nullopt;
}

}  // namespace ferrowyn

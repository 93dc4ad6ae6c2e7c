#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <mutex>

namespace ferrowyn::testing {

// The watcher as far as Qt's tray icon uses it, saying a host is registered. It answers on a
// thread of its own, because Qt asks it with calls that block the GUI thread.
class FakeWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
  Q_PROPERTY(int ProtocolVersion READ protocol_version)

 public:
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }
  QStringList items() {
    std::lock_guard<std::mutex> guard(lock_);
    return items_;
  }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) {
    std::lock_guard<std::mutex> guard(lock_);
    items_ << service;
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  std::mutex lock_;
  QStringList items_;
};

// The watcher on a bus, answering from a thread of its own over a connection named "watcher";
// a host's click on the icon is sent over that connection too.
class ServedWatcher {
 public:
  ~ServedWatcher() { Stop(); }

  // Empty on success, else what failed.
  const char* Serve(const QByteArray& address) {
    thread_.start();
    watcher_.moveToThread(&thread_);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), "watcher");
    if (!bus.isConnected()) return "the watcher's connection to the bus";
    if (!bus.registerObject(
            "/StatusNotifierWatcher", &watcher_,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
      return "the watcher's object";
    }
    if (!bus.registerService("org.kde.StatusNotifierWatcher")) return "the watcher's name";
    return "";
  }
  void Stop() {
    if (!thread_.isRunning()) return;
    QDBusConnection::disconnectFromBus("watcher");
    thread_.quit();
    thread_.wait();
  }
  QStringList items() { return watcher_.items(); }

 private:
  FakeWatcher watcher_;
  QThread thread_;
};

}  // namespace ferrowyn::testing

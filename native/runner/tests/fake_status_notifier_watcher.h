#pragma once

#include <QObject>
#include <QStringList>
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

}  // namespace ferrowyn::testing

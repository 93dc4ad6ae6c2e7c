#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/core/async/lifetime.h"
#include "ui/core/async/serial_queue.h"
#include "ui/core/storage/secure_store.h"

namespace ferrowyn::ui {

// The installation's device id: a version-4 UUID made on first use and kept under
// "vpn_device_id".
class InstallationIdentity {
 public:
  static inline const QString kStoreKey = QStringLiteral("vpn_device_id");

  explicit InstallationIdentity(SecureStore& store);

  // Calls run one after another, so a fresh installation never makes two ids. Store errors
  // reach the caller unchanged.
  QCoro::Task<QString> readOrCreate();

 private:
  QCoro::Task<QString> _readOrCreateNow();

  SecureStore& _store;
  SerialQueue _queue;
  Lifetime _lifetime;
};

}  // namespace ferrowyn::ui

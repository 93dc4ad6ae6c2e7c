/*
 * Reads the stored id, or makes and stores a new one, inside a queue so that a second caller finds
 * what the first one wrote.
 */
#include "ui/core/device/installation_identity.h"

#include <QUuid>

namespace ferrowyn::ui {

InstallationIdentity::InstallationIdentity(SecureStore& store) : _store(store) {}

QCoro::Task<QString> InstallationIdentity::readOrCreate() {
  return _queue.run<QString>([this] { return _readOrCreateNow(); });
}

QCoro::Task<QString> InstallationIdentity::_readOrCreateNow() {
  const std::optional<QString> stored = co_await _lifetime.guard(_store.read(kStoreKey));
  // An empty stored text counts as missing and is replaced.
  if (stored && !stored->isEmpty()) co_return *stored;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The new id is given out only once it is stored; a failed write throws instead.
  co_await _lifetime.guard(_store.write(kStoreKey, id));
  co_return id;
}

}  // namespace ferrowyn::ui

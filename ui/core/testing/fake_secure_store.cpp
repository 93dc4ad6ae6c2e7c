/*
 * Answers each call from in-memory maps, checking the injected failure first so that a failed
 * write or delete changes nothing. A throw inside these coroutines is kept in the task and reaches
 * the caller when it is awaited.
 */
#include "ui/core/testing/fake_secure_store.h"

#include "ui/core/storage/secure_store_error.h"

namespace ferrowyn::ui::testing {

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key) {
  if (_failingReads.contains(key)) throw SecureStoreError("injected read failure");
  if (!_values.contains(key)) co_return std::nullopt;
  co_return _values.value(key);
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value) {
  if (_failingWrites.contains(key)) throw SecureStoreError("injected write failure");
  _values.insert(key, value);
  // Counts successful writes only.
  _writeCounts[key] += 1;
  co_return;
}

QCoro::Task<void> FakeSecureStore::remove(QString key) {
  if (_failingRemoves.contains(key)) throw SecureStoreError("injected delete failure");
  _values.remove(key);
  co_return;
}

}  // namespace ferrowyn::ui::testing

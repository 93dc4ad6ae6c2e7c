/*
 * Stands in for the protected store in tests. The coroutine overrides and the direct accessors
 * work on the same map, so a test can seed a value, run the client code and inspect the result
 * without awaiting.
 */
#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include "ui/core/storage/secure_store.h"

namespace ferrowyn::ui::testing {

// An in-memory store whose reads, writes and deletes can be made to fail per key.
class FakeSecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  void failReads(const QString& key) { _failingReads.insert(key); }
  void failWrites(const QString& key) { _failingWrites.insert(key); }
  void failRemoves(const QString& key) { _failingRemoves.insert(key); }
  // Lifts the injected failures only; stored values and write counts stay.
  void heal() {
    _failingReads.clear();
    _failingWrites.clear();
    _failingRemoves.clear();
  }

  // Gives the live map: edits through it skip injected failures and are not counted as writes.
  QMap<QString, QString>& values() { return _values; }
  bool contains(const QString& key) const { return _values.contains(key); }
  // An absent key gives an empty string, so use contains() to tell it from a stored empty value.
  QString value(const QString& key) const { return _values.value(key); }
  int writeCount(const QString& key) const { return _writeCounts.value(key); }

 private:
  QMap<QString, QString> _values;
  QMap<QString, int> _writeCounts;
  QSet<QString> _failingReads;
  QSet<QString> _failingWrites;
  QSet<QString> _failingRemoves;
};

}  // namespace ferrowyn::ui::testing

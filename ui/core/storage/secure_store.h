#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace ferrowyn::ui {

// The per-user protected key-value store: text keys, text values. Failures are thrown as
// SecureStoreError.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  // The value under the key, or none when the key is absent.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Deleting an absent key succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace ferrowyn::ui

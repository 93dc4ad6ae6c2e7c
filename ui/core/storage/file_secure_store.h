#pragma once

#include <QString>

#include "ui/core/storage/secure_store.h"

namespace ferrowyn::ui {

// The store as one JSON object file per user ("secure_store.json" in the given folder), readable
// only by its owner (0600 in a 0700 folder) and replaced atomically on every change.
class FileSecureStore final : public SecureStore {
 public:
  explicit FileSecureStore(QString folder);

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  QString filePath() const;

 private:
  QString _folder;
};

}  // namespace ferrowyn::ui

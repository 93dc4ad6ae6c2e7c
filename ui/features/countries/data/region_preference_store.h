#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "ui/core/storage/secure_store.h"

namespace ferrowyn::ui {

// The user's preferred exit country, kept in the secure store across runs. It never reports a
// failure: a read that fails gives none, so the caller keeps its default; a failed write is lost.
// Only the store's own teardown (OperationCancelled) reaches the awaiter.
class RegionPreferenceStore {
 public:
  static inline const QString kStoreKey = QStringLiteral("selected_region_code");

  explicit RegionPreferenceStore(SecureStore& store) : _store(store) {}

  // The stored code without surrounding white space, in its stored letter case; none when
  // nothing usable is stored or the read fails.
  QCoro::Task<std::optional<QString>> readSelectedRegion();
  // Stores the code without surrounding white space; a blank code stores nothing.
  QCoro::Task<void> writeSelectedRegion(QString code);

 private:
  SecureStore& _store;
};

}  // namespace ferrowyn::ui

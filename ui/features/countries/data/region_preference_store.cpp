/*
 * Keeps one text under one key of the secure store and trims it both when writing and when
 * reading, so a value that was stored with blanks around it still reads as the bare code.
 */
#include "ui/features/countries/data/region_preference_store.h"

#include "ui/core/async/operation_cancelled.h"

namespace ferrowyn::ui {

QCoro::Task<std::optional<QString>> RegionPreferenceStore::readSelectedRegion() {
  try {
    const std::optional<QString> stored = co_await _store.read(kStoreKey);
    if (!stored) co_return std::nullopt;
    QString code = stored->trimmed();
    if (code.isEmpty()) co_return std::nullopt;
    co_return code;
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> RegionPreferenceStore::writeSelectedRegion(QString code) {
  const QString trimmed = code.trimmed();
  // Leaving before the write keeps an earlier choice in place; a blank code does not clear it.
  if (trimmed.isEmpty()) co_return;
  try {
    co_await _store.write(kStoreKey, trimmed);
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    // The choice still holds for this run; only its memory across restarts is lost.
  }
}

}  // namespace ferrowyn::ui

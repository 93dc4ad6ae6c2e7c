#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

#include "ui/core/storage/secure_store.h"

namespace ferrowyn::ui {

// The store as one JSON object file per user ("secure_store.json" in the given folder), readable
// only by its owner (0600 in a 0700 folder) and replaced atomically on every change. Changes are
// made and flushed to disk on a worker thread of the store, one after another in the order they
// were asked for, so that the caller's thread never waits for the disk; a read while changes are
// on their way is queued behind them, and otherwise reads the file at once. Every change the
// store accepted is on the disk before the process ends, whether the store is destroyed or the
// process ends without that by a path that runs the exit handlers (exit(), a return from main).
class FileSecureStore final : public SecureStore {
 public:
  explicit FileSecureStore(QString folder);
  // Waits for the changes on their way.
  ~FileSecureStore() override;

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  QString filePath() const;

 private:
  // Runs the work on the worker and resumes the caller on its own thread with the outcome; the
  // work's SecureStoreError is thrown there.
  QCoro::Task<std::optional<QString>> _onWorker(std::function<std::optional<QString>()> work);

  QString _folder;
  QObject _replies;  // where the worker's outcomes are delivered, on the caller's thread
  std::atomic<int> _queued{0};
  std::unique_ptr<QThreadPool> _worker;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

#include "ui/core/storage/secure_store.h"
#include "ui/core/time/clock.h"
#include "ui/features/updates/data/release_fetch.h"
#include "ui/features/updates/domain/app_release.h"

namespace ferrowyn::ui {

enum class UpdateResult { available, current, failed, skipped };

// Checks for a newer release at most every 6 hours (a manual check always), remembers a
// dismissed version for 24 hours in the secure store, and tells whether to offer the release.
class UpdateController : public QObject {
  Q_OBJECT

 public:
  static inline const QString kDismissalKey = QStringLiteral("windows_update_dismissal");

  struct Collaborators {
    // Throws when the installed version cannot be read.
    std::function<InstalledVersion()> installed;
    std::function<QCoro::Task<AppRelease>()> fetchRelease;
    SecureStore* store = nullptr;
    // The local current time.
    std::function<QDateTime()> now;
  };

  explicit UpdateController(Collaborators collaborators, QObject* parent = nullptr);

  QCoro::Task<UpdateResult> check(bool force);
  // Puts the latest release off for 24 hours; never fails.
  QCoro::Task<void> dismiss();
  void dispose();

  bool isChecking() const { return _checking; }
  const std::optional<InstalledVersion>& installedVersion() const { return _installed; }
  const std::optional<AppRelease>& latestRelease() const { return _latest; }

 signals:
  void changed();

 private:
  QCoro::Task<void> _readDismissal();

  Collaborators _collaborators;
  std::optional<InstalledVersion> _installed;
  std::optional<AppRelease> _latest;
  bool _checking = false;
  bool _disposed = false;
  std::optional<QDateTime> _lastCheck;
  std::optional<int64_t> _dismissedCode;
  std::optional<QDateTime> _dismissedAt;
};

// The application's collaborators: the installed version from the product version ("0.1.19+20"),
// the manifest from the source through the client (whose owner ends a fetch still waiting when
// it goes), the dismissal in the store and the local time of the clock.
UpdateController::Collaborators updateCollaborators(Clock& clock, SecureStore& store,
                                                    ReleaseSource source, QString productVersion,
                                                    HttpClient& client);

}  // namespace ferrowyn::ui

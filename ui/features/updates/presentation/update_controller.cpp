/*
 * Runs one update check at a time and remembers which version the user put off. A check passes the
 * throttle, loads the installed version and the stored dismissal if they are not yet known,
 * fetches the release and compares build numbers; a recent dismissal can then hold the offer back.
 * The controller may be disposed or destroyed while a check waits, so check looks for both before
 * it goes on. changed() tells listeners when a check starts and when it ends normally.
 */
#include "ui/features/updates/presentation/update_controller.h"

#include <QPointer>
#include <nlohmann/json.hpp>

#include "ui/core/async/operation_cancelled.h"

namespace ferrowyn::ui {
namespace {

constexpr qint64 kThrottleMs = 6LL * 60 * 60 * 1000;
constexpr qint64 kDismissalMs = 24LL * 60 * 60 * 1000;

// Only 0 <= elapsed < limit suppresses, so a clock set back never silences checks for good.
bool within(const QDateTime& since, const QDateTime& now, qint64 limitMs) {
  // With the 6-hour limit, 21599999 ms still suppress and 21600000 ms do not. A negative value
  // means that the stored time lies in the future.
  const qint64 elapsed = since.msecsTo(now);
  return elapsed >= 0 && elapsed < limitMs;
}

// The text carries no offset, and Qt reads such a text back as local time, which is what
// _readDismissal relies on.
QString localIsoWithoutZone(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace

UpdateController::UpdateController(Collaborators collaborators, QObject* parent)
    : QObject(parent), _collaborators(std::move(collaborators)) {}

// A running check is not stopped: it ends as skipped after its current wait, without a signal.
void UpdateController::dispose() { _disposed = true; }

QCoro::Task<UpdateResult> UpdateController::check(bool force) {
  const QDateTime now = _collaborators.now();
  if (_disposed || _checking) co_return UpdateResult::skipped;
  if (!force && _lastCheck && within(*_lastCheck, now, kThrottleMs)) {
    co_return UpdateResult::skipped;
  }
  // Set before changed() is emitted, so a listener that calls check again gets skipped instead of
  // a second run.
  _checking = true;
  // Noted before the outcome is known, so a failed check also holds back automatic ones for 6
  // hours. A forced check restarts that period too.
  _lastCheck = now;
  emit changed();

  // Becomes null when the controller is destroyed. The lambda below uses the raw this, so it may
  // be called only after self was found set.
  QPointer<UpdateController> self(this);
  // Ends a check: notifies unless disposed, and gives the result.
  const auto finish = [this](UpdateResult result, bool notify) {
    _checking = false;
    if (notify && !_disposed) emit changed();
    return result;
  };
  try {
    // Kept after the first success; if reading throws, it stays empty and the next check tries
    // again.
    if (!_installed) _installed = _collaborators.installed();
    if (!_dismissedCode) co_await _readDismissal();
    if (!self) co_return UpdateResult::skipped;
    if (_disposed) co_return finish(UpdateResult::skipped, false);

    AppRelease release = co_await _collaborators.fetchRelease();
    if (!self) co_return UpdateResult::skipped;
    if (_disposed) co_return finish(UpdateResult::skipped, false);
    // Stored before the comparison, so latestRelease() is filled even when the result is current
    // or skipped.
    _latest = std::move(release);

    if (!_latest->isNewerThan(_installed->buildNumber)) {
      co_return finish(UpdateResult::current, true);
    }
    // A dismissal covers one version only: with 21 dismissed, 22 is offered at once. A forced
    // check ignores it.
    if (!force && _dismissedCode == _latest->versionCode && _dismissedAt &&
        within(*_dismissedAt, now, kDismissalMs)) {
      co_return finish(UpdateResult::skipped, true);
    }
    co_return finish(UpdateResult::available, true);
  } catch (const OperationCancelled&) {
    // The client or the store went away under the check: not a failed check to report.
    if (self) _checking = false;
    throw;
  } catch (...) {
  }
  if (!self) co_return UpdateResult::failed;
  co_return finish(UpdateResult::failed, true);
}

QCoro::Task<void> UpdateController::_readDismissal() {
  if (_collaborators.store == nullptr) co_return;
  std::optional<QString> stored;
  try {
    stored = co_await _collaborators.store->read(kDismissalKey);
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    // A store that cannot be read counts as no dismissal, and the check goes on.
    co_return;
  }
  if (!stored) co_return;
  // With exceptions switched off, broken JSON gives a discarded value, which is then treated like
  // an absent record.
  const auto record = nlohmann::ordered_json::parse(stored->toStdString(), nullptr, false);
  if (record.is_discarded() || !record.is_object()) co_return;
  const auto code = record.find("code");
  if (code == record.end() || !code->is_number_integer()) co_return;
  const auto at = record.find("at");
  if (at == record.end() || !at->is_string()) co_return;
  _dismissedCode = code->get<int64_t>();
  const QDateTime time =
      QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODateWithMs);
  // With an unreadable time only the code is set, and a code without a time suppresses nothing.
  if (time.isValid()) _dismissedAt = time;
}

QCoro::Task<void> UpdateController::dismiss() {
  if (_disposed || !_latest) co_return;
  const QDateTime now = _collaborators.now();
  // Set before the write, so a check that runs while the store is busy already honours the
  // dismissal.
  _dismissedCode = _latest->versionCode;
  _dismissedAt = now;
  if (_collaborators.store == nullptr) co_return;
  nlohmann::ordered_json record;
  record["code"] = *_dismissedCode;
  record["at"] = localIsoWithoutZone(now).toStdString();
  try {
    co_await _collaborators.store->write(kDismissalKey, QString::fromStdString(record.dump()));
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    // The dismissal still holds for this run.
  }
}

UpdateController::Collaborators updateCollaborators(Clock& clock, SecureStore& store,
                                                    ReleaseSource source, QString productVersion,
                                                    HttpClient& client) {
  // The functions refer to clock and client and the store is kept as a pointer, so all three must
  // outlive the controller. The product version is parsed when a check first asks for it, so a
  // malformed one fails the check, not this call.
  return UpdateController::Collaborators{
      [productVersion] { return InstalledVersion::fromProductVersion(productVersion); },
      [&clock, source, &client] { return fetchWindowsRelease(clock, source, &client); },
      &store,
      [&clock] { return clock.nowUtc().toLocalTime(); },
  };
}

}  // namespace ferrowyn::ui

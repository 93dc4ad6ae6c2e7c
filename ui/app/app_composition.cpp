/*
 * Builds the application-wide objects and runs their start-up: the language choice is awaited,
 * then the session restore and the analytics events are started without waiting. createDefault()
 * supplies the file store, system clock and GUI lifecycle, while the constructor takes whatever
 * Parts it is given.
 */
#include "ui/app/app_composition.h"

#include <utility>

#include "ui/core/async/detach.h"
#include "ui/core/config/build_settings.h"
#include "ui/core/storage/app_data_folder.h"
#include "ui/core/storage/file_secure_store.h"
#include "ui/core/time/system_clock.h"
#include "ui/features/auth/data/auth_repository.h"
#include "ui/shared/lifecycle/gui_app_lifecycle.h"

namespace ferrowyn::ui {

// Members are initialised in their declared order, whatever the order written here: the store,
// clock and lifecycle must stay declared ahead of the objects that are given references to them.
AppComposition::AppComposition(Parts parts)
    : _messenger(parts.messenger),
      _apiBaseUrl(std::move(parts.apiBaseUrl)),
      _store(std::move(parts.store)),
      _clock(std::move(parts.clock)),
      _lifecycle(std::move(parts.lifecycle)),
      _identity(*_store),
      _language(*_store),
      _analytics(*_store, _identity, *_clock, _apiBaseUrl, std::move(parts.productVersion)),
      _ticker(*_lifecycle, _motion),
      _auth(std::make_unique<AuthRepository>(*_store, _identity, *_clock, _apiBaseUrl)) {}

std::unique_ptr<AppComposition> AppComposition::createDefault(BinaryMessenger& messenger) {
  return std::make_unique<AppComposition>(Parts{
      messenger,
      std::make_unique<FileSecureStore>(appDataFolder()),
      std::make_unique<SystemClock>(),
      std::make_unique<GuiAppLifecycle>(),
      build_settings::apiBaseUrl(),
      build_settings::productVersion(),
  });
}

QCoro::Task<void> AppComposition::start() {
  const bool ready = co_await initializeLanguage();
  if (!ready) co_return;
  startSessionRestore();
  startAnalytics();
}

QCoro::Task<bool> AppComposition::initializeLanguage() {
  try {
    // When the composition goes away during the read, the guard ends the wait with
    // OperationCancelled; false then tells the caller not to touch it again.
    co_await _lifetime.guard(_language.initialize());
  } catch (const OperationCancelled&) {
    co_return false;
  }
  co_return true;
}

// Start-up work reports through its own state; neither is awaited.
void AppComposition::startSessionRestore() { detach(_auth.bootstrap()); }

void AppComposition::startAnalytics() { detach(_analytics.startup()); }

}  // namespace ferrowyn::ui

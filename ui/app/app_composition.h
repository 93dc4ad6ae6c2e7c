#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "ui/core/animation/ticker.h"
#include "ui/core/async/lifetime.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/diagnostics/analytics.h"
#include "ui/core/lifecycle/app_lifecycle.h"
#include "ui/core/lifecycle/motion_settings.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/storage/secure_store.h"
#include "ui/core/time/clock.h"
#include "ui/features/auth/presentation/auth_controller.h"

namespace ferrowyn {
class BinaryMessenger;
}

namespace ferrowyn::ui {

// The composition root: the one owner of the application-wide objects, made by the entry point
// and kept by the root widget for the whole run. Pages get what they need from it through
// their constructors (references that live as long as the root); nothing reaches these
// objects any other way: no singletons, no instance().
//
//   auto composition = AppComposition::createDefault(*info->messenger);
//   composition->start();
//   new LoginScreen(composition->auth(), composition->language(), ...);
//
// Objects are made in dependency order and destroyed in reverse, after every page (the root
// widget deletes its pages first).
class AppComposition {
 public:
  struct Parts {
    BinaryMessenger& messenger;  // the application's end of the method channels
    std::unique_ptr<SecureStore> store;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<AppLifecycle> lifecycle;
    QString apiBaseUrl;
    QString productVersion;
  };

  explicit AppComposition(Parts parts);
  AppComposition(const AppComposition&) = delete;
  AppComposition& operator=(const AppComposition&) = delete;

  // The store in the user's application-data folder, the system clock, the window system's
  // lifecycle and the build settings.
  static std::unique_ptr<AppComposition> createDefault(BinaryMessenger& messenger);

  // The start-up sequence: the language choice first, then the session restore and the
  // start-up analytics events, neither awaited. Never fails. The root view runs the same steps
  // one by one, building itself between the restore and the events.
  QCoro::Task<void> start();
  // Reads the language choice; false when the composition went away meanwhile. Never fails.
  QCoro::Task<bool> initializeLanguage();
  void startSessionRestore();
  void startAnalytics();

  BinaryMessenger& messenger() { return _messenger; }
  const QString& apiBaseUrl() const { return _apiBaseUrl; }
  SecureStore& store() { return *_store; }
  Clock& clock() { return *_clock; }
  InstallationIdentity& identity() { return _identity; }
  AppLanguage& language() { return _language; }
  Analytics& analytics() { return _analytics; }
  AppLifecycle& lifecycle() { return *_lifecycle; }
  SettableMotionSettings& motion() { return _motion; }
  Ticker& ticker() { return _ticker; }
  AuthController& auth() { return _auth; }

 private:
  BinaryMessenger& _messenger;
  QString _apiBaseUrl;
  std::unique_ptr<SecureStore> _store;
  std::unique_ptr<Clock> _clock;
  std::unique_ptr<AppLifecycle> _lifecycle;
  InstallationIdentity _identity;
  AppLanguage _language;
  Analytics _analytics;
  SettableMotionSettings _motion;
  Ticker _ticker;
  AuthController _auth;
  Lifetime _lifetime;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "ui/core/async/lifetime.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/network/api_client.h"
#include "ui/core/storage/secure_store.h"
#include "ui/core/time/clock.h"

namespace ferrowyn::ui {

// Posts named usage events to the API; reports only whether the server accepted one and never
// fails its caller (a send still running when the object is destroyed ends with
// OperationCancelled).
class Analytics {
 public:
  static inline const QString kActivatedKey = QStringLiteral("analytics_activated");

  // productVersion is the version resource's text ("0.1.19+20").
  Analytics(SecureStore& store, InstallationIdentity& identity, Clock& clock, QString apiBaseUrl,
            QString productVersion);
  // Virtual so that controller tests can record the events they cause.
  virtual ~Analytics() = default;

  // True only when the server answered 200. With an access token the event is a client event.
  virtual QCoro::Task<bool> send(QString name, std::optional<QString> accessToken = std::nullopt);
  // "app_open", then "app_activate" once per installation; swallows every failure.
  QCoro::Task<void> startup();

  // The product version up to the first "+" (all of it without one; "" when there is none).
  static QString versionName(const QString& productVersion);

 private:
  SecureStore& _store;
  InstallationIdentity& _identity;
  ApiClient _api;
  QString _productVersion;
  Lifetime _lifetime;
};

}  // namespace ferrowyn::ui

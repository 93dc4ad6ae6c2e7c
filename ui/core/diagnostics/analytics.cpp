/*
 * Wraps an event name and the installation's id in a small JSON body, posts it and reduces the
 * outcome to a bool. startup() sends two events in order through send(), and a mark in the store
 * keeps the second from being repeated once the server has accepted it. Awaits on the store and
 * the identity go through the lifetime guard, because both can outlive this object.
 */
#include "ui/core/diagnostics/analytics.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "ui/core/async/operation_cancelled.h"

namespace ferrowyn::ui {
namespace {

constexpr std::chrono::seconds kTimeout{5};

// Events go to the base URL with one trailing "/" removed.
QString withoutTrailingSlash(QString baseUrl) {
  if (baseUrl.endsWith(QLatin1Char('/'))) baseUrl.chop(1);
  return baseUrl;
}

}  // namespace

Analytics::Analytics(SecureStore& store, InstallationIdentity& identity, Clock& clock,
                     QString apiBaseUrl, QString productVersion)
    : _store(store),
      _identity(identity),
      _api(clock, withoutTrailingSlash(std::move(apiBaseUrl)), kTimeout),
      _productVersion(std::move(productVersion)) {}

QString Analytics::versionName(const QString& productVersion) {
  const qsizetype plus = productVersion.indexOf(QLatin1Char('+'));
  return plus < 0 ? productVersion : productVersion.left(plus);
}

QCoro::Task<bool> Analytics::send(QString name, std::optional<QString> accessToken) {
  try {
    const QString visitorId = co_await _lifetime.guard(_identity.readOrCreate());
    nlohmann::ordered_json body;
    body["visitor_id"] = visitorId.toStdString();
    body["name"] = name.toStdString();
    body["channel"] = "client";
    body["platform"] = "windows";
    body["version"] = versionName(_productVersion).toStdString();
    body["page"] = "app";
    const QString path = accessToken ? QStringLiteral("/api/v1/analytics/client-events")
                                     : QStringLiteral("/api/v1/analytics/events");
    ApiRequest request = ApiRequest::post(path, std::move(body));
    if (accessToken) request = std::move(request).withBearer(*accessToken);
    const HttpResponse response = co_await _api.send(std::move(request));
    // Another success status, such as 204, also gives false.
    co_return response.status == 200;
  } catch (const OperationCancelled&) {
    // A cancellation must not become false: startup() would then go on and use members of a
    // destroyed object.
    throw;
  } catch (...) {
  }
  co_return false;
}

QCoro::Task<void> Analytics::startup() {
  try {
    // The result is ignored, so a refused open event does not hold back the activation.
    co_await send(QStringLiteral("app_open"));
    const std::optional<QString> activated = co_await _lifetime.guard(_store.read(kActivatedKey));
    if (activated) co_return;
    if (co_await send(QStringLiteral("app_activate"))) {
      // The mark is written only after acceptance, so a failed activation is tried again at the
      // next startup(). If this write fails, the event is sent again then too.
      co_await _lifetime.guard(_store.write(kActivatedKey, QStringLiteral("1")));
    }
  } catch (...) {
    // Also a cancellation: nothing of this object is touched any more.
  }
}

}  // namespace ferrowyn::ui

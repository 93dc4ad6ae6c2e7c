#include "ui/core/diagnostics/analytics.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "ui/core/network/api_url.h"
#include "ui/core/network/http_client.h"

namespace ferrowyn::ui {
namespace {
constexpr std::chrono::seconds kTimeout{5};
}

Analytics::Analytics(SecureStore& store, InstallationIdentity& identity, Clock& clock,
                     QString apiBaseUrl, QString productVersion)
    : _store(store),
      _identity(identity),
      _clock(clock),
      _apiBaseUrl(std::move(apiBaseUrl)),
      _productVersion(std::move(productVersion)) {}

QString Analytics::versionName(const QString& productVersion) {
  const qsizetype plus = productVersion.indexOf(QLatin1Char('+'));
  return plus < 0 ? productVersion : productVersion.left(plus);
}

QCoro::Task<bool> Analytics::send(QString name, std::optional<QString> accessToken) {
  HttpClient client(_clock, kTimeout);
  try {
    const QString visitorId = co_await _identity.readOrCreate();
    nlohmann::ordered_json body;
    body["visitor_id"] = visitorId.toStdString();
    body["name"] = name.toStdString();
    body["channel"] = "client";
    body["platform"] = "windows";
    body["version"] = versionName(_productVersion).toStdString();
    body["page"] = "app";
    const QString path = accessToken ? QStringLiteral("/api/v1/analytics/client-events")
                                     : QStringLiteral("/api/v1/analytics/events");
    HttpRequest request = HttpRequest::json("POST", apiUrlTrimmed(_apiBaseUrl, path), body);
    if (accessToken) request = std::move(request).withBearer(*accessToken);
    const HttpResponse response = co_await client.send(std::move(request));
    client.close();
    co_return response.status == 200;
  } catch (...) {
  }
  client.close();
  co_return false;
}

QCoro::Task<void> Analytics::startup() {
  co_await send(QStringLiteral("app_open"));
  try {
    const std::optional<QString> activated = co_await _store.read(kActivatedKey);
    if (activated) co_return;
    if (co_await send(QStringLiteral("app_activate"))) {
      co_await _store.write(kActivatedKey, QStringLiteral("1"));
    }
  } catch (...) {
  }
}

}  // namespace ferrowyn::ui

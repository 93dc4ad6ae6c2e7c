/*
 * Turns the device operations into authorized requests under one API path. The public coroutines
 * choose the method, path suffix and body, and hand them to a shared sender that adds the bearer
 * token and awaits the client. Only listing reads the answer; binding and removing just wait for
 * success, and failures travel to the awaiting caller as exceptions.
 */
#include "ui/features/devices/data/device_repository.h"

#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_url.h"

namespace ferrowyn::ui {

DeviceRepository::DeviceRepository(Clock& clock, QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)) {}

// The arguments are taken by value because they are moved on into the request. An empty suffix
// addresses the whole collection, and a body of nullopt means none is sent.
QCoro::Task<nlohmann::ordered_json> DeviceRepository::_send(
    QByteArray method, QString suffix, QString accessToken,
    std::optional<nlohmann::ordered_json> body) {
  ApiRequest request{std::move(method), QStringLiteral("/api/v1/devices") + suffix,
                     std::move(body), std::nullopt};
  return _api.fetch(std::move(request).withBearer(std::move(accessToken)),
                    QStringLiteral("管理设备"));
}

QCoro::Task<void> DeviceRepository::bindCurrent(QString accessToken, QString installationId,
                                                QString deviceName) {
  nlohmann::ordered_json body;
  body["device_id"] = installationId.toStdString();
  body["device_name"] = deviceName.toStdString();
  co_await _send("POST", QStringLiteral("/current"), std::move(accessToken), std::move(body));
}

QCoro::Task<DeviceSnapshot> DeviceRepository::list(QString accessToken) {
  const nlohmann::ordered_json decoded =
      co_await _send("GET", QString(), std::move(accessToken), std::nullopt);
  // A payload of the wrong shape throws FormatError here, which reaches the caller like a failed
  // request.
  co_return DeviceSnapshot::fromJson(ApiEnvelope::dataObject(decoded));
}

QCoro::Task<void> DeviceRepository::remove(QString accessToken, QString deviceId) {
  // Encoding turns an id such as a/b into a%2Fb, so a slash inside it cannot add a path level.
  co_await _send("DELETE", QLatin1Char('/') + encodeUriComponent(deviceId),
                 std::move(accessToken), std::nullopt);
}

void DeviceRepository::dispose() { _api.close(); }

}  // namespace ferrowyn::ui

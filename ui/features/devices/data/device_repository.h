#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/core/network/api_client.h"
#include "ui/features/devices/domain/device_snapshot.h"

namespace ferrowyn::ui {

// The account's bound devices; made for one visit of the device page. Time-outs and transport
// failures reach the caller as they are.
class DeviceRepository {
 public:
  DeviceRepository(Clock& clock, QString apiBaseUrl);

  QCoro::Task<void> bindCurrent(QString accessToken, QString installationId, QString deviceName);
  QCoro::Task<DeviceSnapshot> list(QString accessToken);
  // The id travels as one path segment.
  QCoro::Task<void> remove(QString accessToken, QString deviceId);
  void dispose();

 private:
  QCoro::Task<nlohmann::ordered_json> _send(QByteArray method, QString suffix, QString accessToken,
                                            std::optional<nlohmann::ordered_json> body);

  ApiClient _api;
};

}  // namespace ferrowyn::ui

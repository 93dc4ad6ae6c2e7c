#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/core/network/api_client.h"
#include "ui/core/time/clock.h"
#include "ui/features/vpn/domain/issued_config.h"

namespace ferrowyn::ui {

// Fetches this installation's connection profile for one country from the API.
class VpnRepository {
 public:
  VpnRepository(Clock& clock, QString apiBaseUrl);
  virtual ~VpnRepository() = default;
  VpnRepository(const VpnRepository&) = delete;
  VpnRepository& operator=(const VpnRepository&) = delete;

  // Fails with AppException for an empty country code (nothing is sent), for 402, 403 and the
  // other non-2xx statuses, time-outs and transport failures. A 2xx body that is not JSON fails
  // with FormatError, one that is not an object with another error, and the profile's own
  // format errors pass unchanged.
  virtual QCoro::Task<IssuedConfig> issueConfig(QString accessToken, QString countryCode,
                                                QString deviceId);

 private:
  ApiClient _api;
};

}  // namespace ferrowyn::ui

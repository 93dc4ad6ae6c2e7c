#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/core/network/api_client.h"
#include "ui/features/redeem/domain/redeem_result.h"

namespace ferrowyn::ui {

// Vouchers and the free week: the server extends the membership and gives the new expiry.
class RedeemRepository {
 public:
  RedeemRepository(Clock& clock, QString apiBaseUrl);

  QCoro::Task<RedeemResult> applyCode(QString accessToken, QString code);
  QCoro::Task<RedeemResult> claimFreeWeek(QString accessToken);

 private:
  QCoro::Task<RedeemResult> _post(QString accessToken, QString path, nlohmann::ordered_json body,
                                  QString action);
  QCoro::Task<RedeemResult> _send(QString accessToken, QString path, nlohmann::ordered_json body,
                                  QString action);

  ApiClient _api;
};

}  // namespace ferrowyn::ui

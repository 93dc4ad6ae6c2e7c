#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/core/network/api_client.h"
#include "ui/features/referrals/domain/referral_summary.h"

namespace ferrowyn::ui {

// Reads the referral programme's summary; made for one visit of the referral page.
class ReferralRepository {
 public:
  ReferralRepository(Clock& clock, QString apiBaseUrl);

  // Time-outs and transport failures reach the caller as they are.
  QCoro::Task<ReferralSummary> load(QString accessToken);
  void dispose();

 private:
  ApiClient _api;
};

}  // namespace ferrowyn::ui

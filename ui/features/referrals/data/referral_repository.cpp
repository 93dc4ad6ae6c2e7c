/*
 * Fetches the referral summary over the API with the caller's bearer token and reads it from the
 * envelope's data object; a failure in either step reaches the caller through the returned task.
 */
#include "ui/features/referrals/data/referral_repository.h"

#include "ui/core/network/api_envelope.h"

namespace ferrowyn::ui {

ReferralRepository::ReferralRepository(Clock& clock, QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)) {}

QCoro::Task<ReferralSummary> ReferralRepository::load(QString accessToken) {
  const nlohmann::ordered_json decoded = co_await _api.fetch(
      ApiRequest::get(QStringLiteral("/api/v1/referrals")).withBearer(std::move(accessToken)),
      QStringLiteral("读取邀请奖励"));
  co_return ReferralSummary::fromJson(ApiEnvelope::dataObject(decoded));
}

void ReferralRepository::dispose() { _api.close(); }

}  // namespace ferrowyn::ui

/*
 * Shows the signed-in user's referral code, counters and rewards. Referrals resolves the session
 * to its user, and ReferralJson turns that user's Referral into the answer. Nothing is changed
 * here; the pending count, for example, goes up in Register when someone signs up with the code.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

json ReferralJson(const Referral& referral) {
  json rewards = json::array();
  for (const auto& reward : referral.rewards) {
    json entry = {{"role", reward.role},
                  {"days", reward.days},
                  {"status", reward.status},
                  {"created_at", IsoUtc(reward.created_at)}};
    // Sent only when the reward has a new expiry, so clients must accept entries without this
    // member.
    if (reward.new_expiry) entry["new_expiry"] = IsoUtc(*reward.new_expiry);
    rewards.push_back(std::move(entry));
  }
  // The counters are passed on as stored; none is recomputed from the rewards list.
  return {{"code", referral.code},
          {"pending", referral.pending},
          {"qualified", referral.qualified},
          {"rewarded", referral.rewarded},
          {"total_days", referral.total_days},
          {"monthly_days", referral.monthly_days},
          {"monthly_limit", referral.monthly_limit},
          {"inviter_days", referral.inviter_days},
          {"invitee_days", referral.invitee_days},
          {"rewards", rewards}};
}

void Referrals(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    User* user = state.FindUserById(session->user_id);
    // Covers a valid session whose account no longer exists.
    if (user == nullptr) return SendError(res, 401, "invalid or expired token");
    SendData(res, 200, ReferralJson(user->referral));
  });
}

}  // namespace

void AddReferralRoutes(ApiRouter& router, StateStore& store) {
  router.Get("/api/v1/referrals", BindStore(store, Referrals));
}

}  // namespace ferrowyn::devserver

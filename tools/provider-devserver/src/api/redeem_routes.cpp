/*
 * Adds membership days to the signed-in user, either from a redeem code or as a free week that can
 * be claimed once. Both handlers get their user from RedeemingUser, record the use, call
 * ExtendMembership and answer through RedeemJson. The use is recorded in the same store.With
 * callback that grants the days.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr const char* kFreeWeekPlanId = "free-week";
constexpr const char* kFreeWeekPlanName = "1周";

json RedeemJson(const std::string& code, const std::string& plan_id, const std::string& plan_name,
                const User& user) {
  json result = {{"code", code}, {"plan_id", plan_id}, {"plan_name", plan_name}};
  // Without an expiry the member is left out instead of being sent as null.
  if (user.expires_at) result["expires_at"] = IsoUtc(*user.expires_at);
  return result;
}

// The signed-in, not banned user of the request; otherwise answers and gives null.
User* RedeemingUser(State& state, const Request& req, Response& res, TimePoint now) {
  Session* session = Authenticate(state, req, res, now);
  if (session == nullptr) return nullptr;
  User* user = state.FindUserById(session->user_id);
  if (user == nullptr) {
    SendError(res, 401, "invalid or expired token");
  } else if (user->banned) {
    SendError(res, 403, "user is banned");
    return nullptr;
  }
  // May be null here: the missing-user branch has answered and falls through to this return.
  return user;
}

void ApplyCode(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    User* user = RedeemingUser(state, req, res, now);
    if (user == nullptr) return;
    auto body = ReadJsonObject(req, res);
    if (!body) return;
    auto code = RequireText(*body, "code", res);
    if (!code) return;
    for (auto& candidate : state.redeem_codes) {
      if (UpperCase(candidate.code) != UpperCase(*code)) continue;
      // The first code that matches decides. If it is used up, or this user has had it, the break
      // leads to the same 400 as an unknown code.
      if (candidate.uses_left <= 0 || candidate.used_by.count(user->id) != 0) break;
      // A code with uses_left 2 can serve two different users; used_by stops one user from taking
      // both.
      --candidate.uses_left;
      candidate.used_by.insert(user->id);
      state.ExtendMembership(*user, candidate.days, candidate.plan_id, now);
      // plan_id is read from the user after the extension, while the plan name is the one stored
      // with the code.
      return SendData(res, 200,
                      RedeemJson(candidate.code, user->plan_id, candidate.plan_name, *user));
    }
    SendError(res, 400, "redeem code is unavailable");
  });
}

void ClaimFreeWeek(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    User* user = RedeemingUser(state, req, res, now);
    if (user == nullptr) return;
    // Only validates the body; its content is not used. It runs before the claim is marked, so a
    // malformed request does not cost the user the free week.
    if (!ReadJsonObject(req, res, /*empty_is_object=*/true)) return;
    if (user->free_week_claimed)
      return SendError(res, 409, "free week redeem code already claimed");
    user->free_week_claimed = true;
    // The trial adds days without replacing a paid plan.
    state.ExtendMembership(*user, 7, user->plan_id.empty() ? kFreeWeekPlanId : "", now);
    // The code and plan name are fixed labels, but plan_id is the user's own after the extension.
    SendData(res, 200, RedeemJson("FREE-WEEK", user->plan_id, kFreeWeekPlanName, *user));
  });
}

}  // namespace

void AddRedeemRoutes(ApiRouter& router, StateStore& store) {
  router.Post("/api/v1/redeem/apply", BindStore(store, ApplyCode));
  router.Post("/api/v1/redeem/free-week", BindStore(store, ClaimFreeWeek));
}

}  // namespace ferrowyn::devserver

/*
 * Looks up and changes the in-memory users, sessions and orders, and turns them into the JSON that
 * clients see. Lookups are linear scans that return a pointer into the state's own vectors, or
 * null when nothing matches. A payment runs from Settle through MarkPaid to ExtendMembership,
 * which moves the user's expiry. StateStore holds the state with its fixture, and can rebuild the
 * one from the other.
 */
#include "tools/provider-devserver/src/store/state_store.h"

#include <algorithm>
#include <cctype>

#include "tools/provider-devserver/src/store/fixture.h"
#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

}  // namespace

User* State::FindUserById(const std::string& id) {
  for (auto& user : users)
    if (user.id == id) return &user;
  return nullptr;
}

User* State::FindUserByEmail(const std::string& email) {
  for (auto& user : users)
    if (EqualsIgnoringCase(user.email, email)) return &user;
  return nullptr;
}

Session* State::FindSessionByAccessToken(const std::string& token, TimePoint now) {
  // Keeps a missing token from matching a session whose token field is empty.
  if (token.empty()) return nullptr;
  for (auto& session : sessions) {
    // The first match decides: an expired token gives null, the same answer as an unknown one. A
    // token is already expired at the exact moment of access_expires_at.
    if (session.access_token == token) return now < session.access_expires_at ? &session : nullptr;
  }
  return nullptr;
}

Session* State::FindSessionByRefreshToken(const std::string& token) {
  if (token.empty()) return nullptr;
  for (auto& session : sessions)
    if (session.refresh_token == token) return &session;
  return nullptr;
}

const Plan* State::FindPlan(const std::string& id) const {
  for (const auto& plan : plans)
    if (plan.id == id) return &plan;
  return nullptr;
}

const Country* State::FindCountry(const std::string& code) const {
  for (const auto& country : countries)
    if (EqualsIgnoringCase(country.code, code)) return &country;
  return nullptr;
}

Order* State::FindOrder(const std::string& id) {
  for (auto& order : orders)
    if (order.id == id) return &order;
  return nullptr;
}

Session& State::OpenSession(const User& user, const std::string& device_id,
                            const std::string& device_name, TimePoint now) {
  Session session;
  session.user_id = user.id;
  session.device_id = device_id;
  session.device_name = device_name;
  session.access_token = RandomToken();
  session.refresh_token = RandomToken();
  session.access_expires_at = now + std::chrono::seconds(settings.access_token_ttl_s);
  sessions.push_back(std::move(session));
  // The reference points into the sessions vector, so use it before another session is opened or
  // any are revoked.
  return sessions.back();
}

void State::RevokeSessions(const std::string& user_id,
                           const std::optional<std::string>& device_id) {
  // Without a device id every session of the user goes; with one, only the sessions on that
  // device. Pointers to sessions found earlier may be invalid afterwards.
  std::erase_if(sessions, [&](const Session& session) {
    return session.user_id == user_id && (!device_id || session.device_id == *device_id);
  });
}

bool State::HasActiveMembership(const User& user, TimePoint now) const {
  return !user.banned && user.expires_at && *user.expires_at > now;
}

void State::ExtendMembership(User& user, int64_t days, const std::string& plan_id, TimePoint now) {
  // Time still left is kept. With 10 days left, 30 more give 40 days from now; a membership that
  // ended 5 days ago gets 30 days from now.
  TimePoint base = user.expires_at && *user.expires_at > now ? *user.expires_at : now;
  user.expires_at = base + std::chrono::hours(24 * days);
  // An empty plan id adds days and leaves the user's plan as it was.
  if (!plan_id.empty()) user.plan_id = plan_id;
  // The device limit only rises here: a user with 3 devices who buys a plan for 1 keeps 3.
  if (const Plan* plan = FindPlan(plan_id))
    user.max_devices = std::max(user.max_devices, plan->max_devices);
}

void State::MarkPaid(Order& order, TimePoint now) {
  // Makes a second call on a paid order do nothing; otherwise the plan's days would be added
  // again.
  if (order.status != "pending" && order.status != "review") return;
  order.status = "paid";
  order.received_units = order.amount_units;
  order.paid_at = now;
  // The plan is looked up at payment time. If the plan or the user is not found, the order is
  // still marked paid but no membership changes.
  const Plan* plan = FindPlan(order.plan_id);
  if (User* user = FindUserById(order.user_id); user != nullptr && plan != nullptr) {
    ExtendMembership(*user, plan->duration_days, plan->id, now);
  }
}

void State::Settle(TimePoint now) {
  for (auto& order : orders) {
    if (order.status == "pending" && order.pay_at && *order.pay_at <= now) MarkPaid(order, now);
  }
}

nlohmann::json State::UserJson(const User& user, TimePoint now) const {
  nlohmann::json json = {{"id", user.id}, {"email", user.email}};
  // A ban is tested first, so it hides a membership that still has time left. Otherwise "expired"
  // means an expiry date exists but has passed, and "inactive" means there never was one in this
  // record.
  if (user.banned) {
    json["status"] = "banned";
  } else if (HasActiveMembership(user, now)) {
    json["status"] = "active";
  } else {
    json["status"] = user.expires_at ? "expired" : "inactive";
  }
  if (!user.plan_id.empty()) json["plan_id"] = user.plan_id;
  if (user.expires_at) json["expires_at"] = IsoUtc(*user.expires_at);
  json["max_devices"] = user.max_devices;
  return json;
}

nlohmann::json State::TokensJson(const Session& session) {
  return {{"access_token", session.access_token},
          {"refresh_token", session.refresh_token},
          {"access_expires_at", IsoUtc(session.access_expires_at)},
          {"token_type", "Bearer"}};
}

nlohmann::json State::OrderJson(const Order& order) {
  // Amounts are written as decimal strings rather than JSON numbers. The gateway status has just
  // two values, so an order in "review" also shows WAITING_PAYMENT.
  nlohmann::json json = {
      {"id", order.id},
      {"plan_id", order.plan_id},
      {"plan_name", order.plan_name},
      {"status", order.status},
      {"payment_method", "usdt"},
      {"asset", "USDT"},
      {"network", "TRON"},
      {"chain_network", "NILE"},
      {"address", order.address},
      {"gateway_status", order.status == "paid" ? "CONFIRMED" : "WAITING_PAYMENT"},
      {"gateway_payment_id", order.gateway_payment_id},
      {"amount_units", std::to_string(order.amount_units)},
      {"received_units", std::to_string(order.received_units)},
      {"request_id", order.request_id},
      {"created_at", IsoUtc(order.created_at)},
      {"expires_at", IsoUtc(order.expires_at)},
  };
  if (order.paid_at) json["paid_at"] = IsoUtc(*order.paid_at);
  return json;
}

StateStore::StateStore(nlohmann::json fixture, State initial)
    : fixture_(std::move(fixture)), state_(std::move(initial)) {
  // The key is kept outside state_ because Reset replaces the whole state and must put the same
  // key back.
  node_public_key_ = RandomBase64Url(32);
  state_.node.public_key = node_public_key_;
}

void StateStore::Reset() {
  std::lock_guard lock(mutex_);
  std::string ignored;
  // Builds the new state aside, so a failure leaves the old one in place. Relative fixture times
  // are counted afresh from this moment, and changes made since the last build are dropped.
  auto fresh = BuildStateFromFixture(fixture_, std::chrono::system_clock::now(), ignored);
  if (!fresh) return;  // cannot happen: the same fixture was accepted at start
  state_ = std::move(*fresh);
  state_.node.public_key = node_public_key_;
}

}  // namespace ferrowyn::devserver

/*
 * Defines the records the server keeps in memory and the locked store that owns them. Records
 * refer to each other by id text, not by pointer: a session or order names its user, and an order
 * names its plan. Callers reach the state through StateStore::With, which first pays due orders
 * and then hands over the state and one time value, so that a request sees a single consistent
 * moment. Reset swaps in a state rebuilt from the fixture.
 */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/provider-devserver/src/store/clock_text.h"
#include "tools/provider-devserver/src/store/password_hash.h"

namespace ferrowyn::devserver {

// Values that apply to the whole server; OpenSession reads the token lifetime from here each time
// it issues tokens, so a change affects new sessions only.
struct Settings {
  int64_t access_token_ttl_s = 3600;
  int64_t order_paid_after_ms = 5000;  // -1: only the control call pays
  int64_t default_max_devices = 1;
  std::string registration_code;
  std::string password_reset_code;
};

struct Release {
  std::string version = "1.0.0";
  int64_t build = 1;
  std::vector<std::string> notes;
  int64_t size_bytes = 52428800;
  std::string download_host = "127.0.0.1";
};

// Where issued connection profiles point.
struct Node {
  std::string address = "127.0.0.1";
  int64_t port = 443;
  std::string sni = "www.example.com";
  std::string flow = "xtls-rprx-vision";
  std::string fingerprint = "chrome";
  std::string short_id;
  std::string public_key;  // made at start: URL-safe base64 of 32 random bytes
};

struct Country {
  std::string code;
  std::string name;
  std::string flag_emoji;
  bool premium_only = false;
  int64_t online_count = 0;
};

// MarkPaid adds duration_days to the buyer's membership, and max_devices may raise the buyer's
// device limit.
struct Plan {
  std::string id;
  std::string name;
  int64_t duration_days = 0;
  int64_t price_cents = 0;
  int64_t max_devices = 1;
};

struct Device {
  std::string device_id;
  std::string device_name;
  TimePoint created_at;
  TimePoint last_seen_at;
  std::string peer_id;
  std::string uuid;
};

struct ReferralReward {
  std::string role;
  int64_t days = 0;
  std::string status;
  TimePoint created_at;
  std::optional<TimePoint> new_expiry;
};

struct Referral {
  std::string code;
  int64_t pending = 0, qualified = 0, rewarded = 0, total_days = 0, monthly_days = 0;
  int64_t monthly_limit = 30, inviter_days = 7, invitee_days = 3;
  std::vector<ReferralReward> rewards;
};

struct User {
  std::string id;
  std::string email;  // as registered; looked up without regard to letter case
  PasswordHash password;
  bool banned = false;
  std::string plan_id;
  // None means no membership date was ever set, which UserJson reports differently from a date in
  // the past.
  std::optional<TimePoint> expires_at;
  int64_t max_devices = 1;
  bool free_week_claimed = false;
  Referral referral;
  std::vector<Device> devices;
};

struct RedeemCode {
  std::string code;
  std::string plan_id;
  std::string plan_name;
  int64_t days = 0;
  int64_t uses_left = 1;
  // Being a set, it holds a user id once however often that id is inserted.
  std::set<std::string> used_by;  // user ids
};

struct Order {
  std::string id;
  std::string user_id;
  std::string request_id;
  std::string plan_id;
  std::string plan_name;
  // MarkPaid accepts "pending" and "review" and turns them into "paid". Settle picks up "pending"
  // only, so an order in "review" waits for a direct MarkPaid call.
  std::string status = "pending";
  std::string address;
  std::string gateway_payment_id;
  int64_t amount_units = 0;
  // MarkPaid sets this to amount_units, so a paid order shows the full sum as received.
  int64_t received_units = 0;
  TimePoint created_at;
  TimePoint expires_at;
  std::optional<TimePoint> pay_at;  // none: paid only by the control call
  std::optional<TimePoint> paid_at;
};

// One sign-in on one device. It copies the user's id, so it stays usable when the users vector
// grows and its elements move.
struct Session {
  std::string user_id;
  std::string device_id;
  std::string device_name;
  std::string access_token;
  std::string refresh_token;
  // Limits the access token alone; the lookup by refresh token takes no time and checks no expiry.
  TimePoint access_expires_at;
};

// Everything the server knows. Only touched under StateStore's lock.
struct State {
  Settings settings;
  Release release;
  Node node;
  std::vector<Country> countries;
  std::vector<Plan> plans;
  std::vector<User> users;
  std::vector<RedeemCode> redeem_codes;
  std::vector<Order> orders;
  std::vector<Session> sessions;
  std::set<std::string> registration_code_emails;  // lower-case e-mails that asked for a code
  std::optional<std::string> password_reset_user_id;

  // The pointers returned by these lookups stay valid only while the vector they point into is not
  // grown, shrunk or replaced.
  User* FindUserById(const std::string& id);
  User* FindUserByEmail(const std::string& email);
  Session* FindSessionByAccessToken(const std::string& token, TimePoint now);
  Session* FindSessionByRefreshToken(const std::string& token);
  const Plan* FindPlan(const std::string& id) const;
  const Country* FindCountry(const std::string& code) const;
  Order* FindOrder(const std::string& id);

  Session& OpenSession(const User& user, const std::string& device_id,
                       const std::string& device_name, TimePoint now);
  // No device id means all of the user's devices.
  void RevokeSessions(const std::string& user_id, const std::optional<std::string>& device_id);
  bool HasActiveMembership(const User& user, TimePoint now) const;
  // days is added to the later of now and the current expiry; an empty plan_id leaves the plan
  // unchanged.
  void ExtendMembership(User& user, int64_t days, const std::string& plan_id, TimePoint now);
  void MarkPaid(Order& order, TimePoint now);
  // Pays every pending order whose time has come.
  void Settle(TimePoint now);

  nlohmann::json UserJson(const User& user, TimePoint now) const;
  static nlohmann::json TokensJson(const Session& session);
  static nlohmann::json OrderJson(const Order& order);
};

class StateStore {
 public:
  // fixture must already have been accepted by BuildStateFromFixture.
  StateStore(nlohmann::json fixture, State initial);

  // Runs fn under the lock after settling due orders; returns what fn returns.
  template <typename Fn>
  auto With(Fn&& fn) {
    // The mutex is not recursive, so fn must not call With or Reset on the same store.
    std::lock_guard lock(mutex_);
    auto now = std::chrono::system_clock::now();
    state_.Settle(now);
    // The plain auto return type drops a reference, so returning one gives a copy made under the
    // lock. A pointer into the state would outlive the lock and must not be returned.
    return fn(state_, now);
  }

  // Takes the same lock as With, so it never replaces the state while a callback is using it.
  void Reset();

 private:
  std::mutex mutex_;
  nlohmann::json fixture_;
  std::string node_public_key_;
  State state_;
};

}  // namespace ferrowyn::devserver

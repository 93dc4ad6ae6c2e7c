/*
 * Turns a JSON fixture into a State, or into one error text that names the offending member. Each
 * JSON object gets its own Reader, and all of them share a single error string: the first problem
 * is written there, and later reads return fallbacks or empty values. The code can therefore read
 * straight through and test the error at loop heads and once at the end. Settings are read before
 * users, because a user's device limit falls back on them. ReadFixtureFile handles only file
 * access and JSON syntax and leaves the shape to BuildStateFromFixture.
 */
#include "tools/provider-devserver/src/store/fixture.h"

#include <fstream>
#include <sstream>

#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

using nlohmann::json;

// Reads members of one fixture object; the first problem is kept and later reads are no-ops.
class Reader {
 public:
  // Keeps references to the object and the error, so both must outlive the reader. where is the
  // path put in front of a key in messages: "users[0]" and the key "email" give "users[0].email is
  // missing".
  Reader(const json& object, std::string where, std::string& error)
      : object_(object), where_(std::move(where)), error_(error) {
    if (error_.empty() && !object_.is_object()) error_ = where_ + " must be an object";
  }

  bool ok() const { return error_.empty(); }

  // Without a fallback the member is required. A null counts as present and fails the type test.
  std::string Text(const char* key, std::optional<std::string> fallback = std::nullopt) {
    const json* value = Find(key);
    if (value == nullptr) return Missing(key, std::move(fallback));
    // Fail returns nothing, so the comma operator records the error first and then supplies the
    // value to return.
    if (!value->is_string()) return Fail(key, "a text"), std::string();
    return value->get<std::string>();
  }

  int64_t Integer(const char* key, std::optional<int64_t> fallback = std::nullopt) {
    const json* value = Find(key);
    if (value == nullptr) {
      if (fallback) return *fallback;
      // Find also gives nullptr once an error is recorded, so without this test a false "is
      // missing" would overwrite the first message.
      if (ok()) error_ = where_ + "." + key + " is missing";
      return 0;
    }
    if (!value->is_number_integer()) return Fail(key, "an integer"), 0;
    return value->get<int64_t>();
  }

  // Unlike Integer, takes null the same as absent, for members where having no value is
  // meaningful, such as an expiry.
  std::optional<int64_t> OptionalInteger(const char* key) {
    const json* value = Find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_number_integer()) return Fail(key, "an integer"), std::nullopt;
    return value->get<int64_t>();
  }

  bool Boolean(const char* key, bool fallback) {
    const json* value = Find(key);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) return Fail(key, "true or false"), false;
    return value->get<bool>();
  }

  const json& List(const char* key) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const json kEmpty = json::array();
    const json* value = Find(key);
    if (value == nullptr) return kEmpty;
    if (!value->is_array()) return Fail(key, "a list"), kEmpty;
    return *value;
  }

  // An absent section reads as an empty object, so each of its members takes its own fallback. A
  // fixture of just {} therefore builds a state with default settings and empty lists.
  const json& Object(const char* key) {
    static const json kEmpty = json::object();
    const json* value = Find(key);
    if (value == nullptr) return kEmpty;
    if (!value->is_object()) return Fail(key, "an object"), kEmpty;
    return *value;
  }

 private:
  const json* Find(const char* key) const {
    // nullptr stands for two cases, an absent member and an error recorded earlier, so callers
    // test ok() before they report a missing one.
    if (!ok() || !object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  std::string Missing(const char* key, std::optional<std::string> fallback) {
    if (fallback) return *fallback;
    if (ok()) error_ = where_ + "." + key + " is missing";
    return {};
  }
  void Fail(const char* key, const char* kind) {
    if (ok()) error_ = where_ + "." + key + " must be " + kind;
  }

  const json& object_;
  std::string where_;
  std::string& error_;
};

// Counts days of exactly 24 hours; a negative number goes back, so -10 is 240 hours before now.
TimePoint DaysFrom(TimePoint now, int64_t days) { return now + std::chrono::hours(24 * days); }

std::string Where(const char* list, size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

void ReadReferral(const json& object, const std::string& where, TimePoint now, Referral& referral,
                  std::string& error) {
  Reader r(object, where, error);
  // The fallback is an argument, so a random code is drawn even when the fixture supplies one.
  referral.code = r.Text("code", RandomHex(8, true));
  referral.pending = r.Integer("pending", 0);
  referral.qualified = r.Integer("qualified", 0);
  referral.rewarded = r.Integer("rewarded", 0);
  referral.total_days = r.Integer("total_days", 0);
  referral.monthly_days = r.Integer("monthly_days", 0);
  referral.monthly_limit = r.Integer("monthly_limit", 30);
  referral.inviter_days = r.Integer("inviter_days", 7);
  referral.invitee_days = r.Integer("invitee_days", 3);
  const json& rewards = r.List("rewards");
  // Testing the error in the loop condition ends the loop after the first bad entry.
  for (size_t i = 0; i < rewards.size() && error.empty(); ++i) {
    Reader rr(rewards[i], where + "." + Where("rewards", i), error);
    ReferralReward reward;
    reward.role = rr.Text("role");
    reward.days = rr.Integer("days");
    reward.status = rr.Text("status");
    // The fixture counts days back from now, hence the minus sign: 5 becomes 120 hours ago.
    reward.created_at = DaysFrom(now, -rr.Integer("created_days_ago", 0));
    // A reward without this member, like the capped one in the built-in fixture, gets no expiry
    // set here.
    if (auto expiry = rr.OptionalInteger("new_expiry_in_days"))
      reward.new_expiry = DaysFrom(now, *expiry);
    referral.rewards.push_back(std::move(reward));
  }
}

void ReadUser(const json& object, const std::string& where, const State& state, TimePoint now,
              User& user, std::string& error) {
  Reader r(object, where, error);
  user.id = r.Text("id");
  user.email = r.Text("email");
  // The plain password stays in this local variable; the user object receives only what
  // PasswordHash::Of makes of it.
  std::string password = r.Text("password");
  user.banned = r.Boolean("banned", false);
  user.plan_id = r.Text("plan_id", "");
  if (auto days = r.OptionalInteger("expires_in_days")) user.expires_at = DaysFrom(now, *days);
  // Relies on state.settings being filled in already, so users must be read after the settings.
  user.max_devices = r.Integer("max_devices", state.settings.default_max_devices);
  user.free_week_claimed = r.Boolean("free_week_claimed", false);
  ReadReferral(r.Object("referral"), where + ".referral", now, user.referral, error);
  const json& devices = r.List("devices");
  for (size_t i = 0; i < devices.size() && error.empty(); ++i) {
    Reader dr(devices[i], where + "." + Where("devices", i), error);
    Device device;
    device.device_id = dr.Text("device_id");
    device.device_name = dr.Text("device_name", "");
    device.created_at = DaysFrom(now, -dr.Integer("created_days_ago", 0));
    device.last_seen_at = DaysFrom(now, -dr.Integer("last_seen_days_ago", 0));
    // The peer id and the UUID are not read from the fixture but drawn afresh on each build, so
    // they do not carry over from one run to the next.
    device.peer_id = "peer-" + RandomHex(8);
    device.uuid = RandomUuidV4();
    user.devices.push_back(std::move(device));
  }
  // Hashing waits until the whole user has been read without error, so a bad fixture does not pay
  // for it.
  if (error.empty()) user.password = PasswordHash::Of(password);
}

}  // namespace

std::optional<State> BuildStateFromFixture(const json& fixture, TimePoint now, std::string& error) {
  // An empty error is what marks success, so text left from an earlier call would turn each read
  // below into a no-op.
  error.clear();
  State state;
  Reader top(fixture, "fixture", error);

  Reader settings(top.Object("settings"), "settings", error);
  state.settings.access_token_ttl_s = settings.Integer("access_token_ttl_s", 3600);
  state.settings.order_paid_after_ms = settings.Integer("order_paid_after_ms", 5000);
  state.settings.default_max_devices = settings.Integer("default_max_devices", 1);
  state.settings.registration_code = settings.Text("registration_code", "246810");
  state.settings.password_reset_code = settings.Text("password_reset_code", "135790");

  Reader release(top.Object("release"), "release", error);
  state.release.version = release.Text("version", "1.0.0");
  state.release.build = release.Integer("build", 1);
  state.release.size_bytes = release.Integer("size_bytes", 52428800);
  state.release.download_host = release.Text("download_host", "127.0.0.1");
  for (const auto& note : release.List("notes")) {
    if (!note.is_string()) {
      if (error.empty()) error = "release.notes must hold texts";
      break;
    }
    state.release.notes.push_back(note.get<std::string>());
  }

  Reader node(top.Object("node"), "node", error);
  state.node.address = node.Text("address", "127.0.0.1");
  state.node.port = node.Integer("port", 443);
  state.node.sni = node.Text("sni", "www.example.com");
  state.node.flow = node.Text("flow", "xtls-rprx-vision");
  state.node.fingerprint = node.Text("fingerprint", "chrome");
  state.node.short_id = node.Text("short_id", "6ba85179e30d4fc2");

  const json& countries = top.List("countries");
  for (size_t i = 0; i < countries.size() && error.empty(); ++i) {
    Reader r(countries[i], Where("countries", i), error);
    Country country;
    country.code = r.Text("code");
    country.name = r.Text("name");
    country.flag_emoji = r.Text("flag_emoji", "");
    country.premium_only = r.Boolean("premium_only", false);
    country.online_count = r.Integer("online_count", 1);
    state.countries.push_back(std::move(country));
  }

  const json& plans = top.List("plans");
  for (size_t i = 0; i < plans.size() && error.empty(); ++i) {
    Reader r(plans[i], Where("plans", i), error);
    Plan plan;
    plan.id = r.Text("id");
    plan.name = r.Text("name");
    plan.duration_days = r.Integer("duration_days");
    plan.price_cents = r.Integer("price_cents");
    plan.max_devices = r.Integer("max_devices", 1);
    // A missing price reads as 0, so without the first test its "is missing" message would be
    // replaced by this one.
    if (error.empty() && plan.price_cents <= 0)
      error = Where("plans", i) + ".price_cents must be positive";
    state.plans.push_back(std::move(plan));
  }

  const json& users = top.List("users");
  for (size_t i = 0; i < users.size() && error.empty(); ++i) {
    User user;
    ReadUser(users[i], Where("users", i), state, now, user, error);
    // A user with errors is appended too, but the loop then ends and the whole state is dropped
    // below.
    state.users.push_back(std::move(user));
  }

  const json& codes = top.List("redeem_codes");
  for (size_t i = 0; i < codes.size() && error.empty(); ++i) {
    Reader r(codes[i], Where("redeem_codes", i), error);
    RedeemCode code;
    code.code = r.Text("code");
    code.plan_id = r.Text("plan_id", "");
    code.plan_name = r.Text("plan_name");
    code.days = r.Integer("days");
    // The fixture's max_uses becomes the starting count of uses left; a code that does not give it
    // can be used once.
    code.uses_left = r.Integer("max_uses", 1);
    state.redeem_codes.push_back(std::move(code));
  }

  // The one place where the collected error decides the result: a partly filled state never
  // reaches the caller.
  if (!error.empty()) return std::nullopt;
  return state;
}

std::optional<json> ReadFixtureFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The last argument turns exceptions off, so bad syntax comes back as a discarded value and can
  // be reported as text.
  json parsed = json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) {
    error = path + " is not valid JSON";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace ferrowyn::devserver

/*
 * Answers the account endpoints: sign-in, sign-up, token refresh, sign-out and password reset,
 * plus the profile of the signed-in user. The handlers that take a body check its fields before
 * entering store.With, so a malformed request is refused without touching the state. Inside With
 * they look up a User, then open or erase entries of state.sessions, which is what makes tokens
 * start or stop working. Two flows take two calls, with the first leaving a mark in the state for
 * the second: RegistrationCode before Register, and ForgotPassword before ResetPassword.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"
#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr const char* kDefaultDeviceName = "windows 设备";

// Login and Register answer with this pair, so a client has the profile and its tokens after one
// call. Refresh sends the tokens alone.
json SessionJson(const State& state, const User& user, const Session& session, TimePoint now) {
  return {{"user", state.UserJson(user, now)}, {"tokens", State::TokensJson(session)}};
}

// Password rules of registration and reset: 8 characters at least, 72 bytes at most.
bool CheckNewPassword(const std::string& password, Response& res) {
  if (password.size() < 8) {
    SendError(res, 400, "password must be at least 8 characters");
    return false;
  }
  // size() counts bytes, not characters: 24 three-byte UTF-8 characters make 72 and pass, while a
  // 25th makes 75 and is refused.
  if (password.size() > 72) {
    SendError(res, 400, "password must be between 8 and 72 bytes");
    return false;
  }
  return true;
}

void Login(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto email = RequireText(*body, "email", res);
  if (!email) return;
  auto password = RequireText(*body, "password", res);
  if (!password) return;
  auto device_id = RequireText(*body, "device_id", res);
  if (!device_id) return;
  auto device_name = OptionalText(*body, "device_name", kDefaultDeviceName, res);
  if (!device_name) return;
  store.With([&](State& state, TimePoint now) {
    User* user = state.FindUserByEmail(*email);
    // An unknown address and a wrong password share one answer, so the reply does not show which
    // of the two was wrong. The null test must come first because Matches is called through user.
    if (user == nullptr || !user->password.Matches(*password)) {
      return SendError(res, 401, "invalid email or password");
    }
    // Checked after the password, so only someone who knows it learns that the account is banned.
    if (user->banned) return SendError(res, 403, "user is banned");
    Session& session = state.OpenSession(*user, *device_id, *device_name, now);
    SendData(res, 200, SessionJson(state, *user, session, now));
  });
}

void Register(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto email = RequireText(*body, "email", res);
  if (!email) return;
  auto password = RequireText(*body, "password", res);
  if (!password) return;
  auto code = RequireText(*body, "verification_code", res);
  if (!code) return;
  auto referral_code = OptionalText(*body, "referral_code", "", res);
  if (!referral_code) return;
  auto device_id = RequireText(*body, "device_id", res);
  if (!device_id) return;
  auto device_name = OptionalText(*body, "device_name", kDefaultDeviceName, res);
  if (!device_name) return;
  if (!IsValidEmail(*email)) return SendError(res, 400, "invalid email");
  if (!CheckNewPassword(*password, res)) return;
  // Everything that depends on the state is decided in this one callback: the address is still
  // unused, the code was requested, and only then is the user added. A refusal up to the code
  // check leaves the state unchanged.
  store.With([&](State& state, TimePoint now) {
    if (state.FindUserByEmail(*email) != nullptr) {
      return SendError(res, 409, "email already registered");
    }
    std::string key = LowerCase(*email);
    // The code itself is one shared setting. What ties it to an address is the entry in
    // registration_code_emails, so the right code without a prior request is still refused.
    if (state.registration_code_emails.count(key) == 0 ||
        *code != state.settings.registration_code) {
      return SendError(res, 400, "invalid or expired registration code");
    }
    // Uses up the request, so another registration with this address would need a new one. It runs
    // only after both checks passed, which lets a mistyped code be tried again.
    state.registration_code_emails.erase(key);
    if (!referral_code->empty()) {
      // An unknown referral code is ignored and registration goes on. The new user is not in the
      // list yet, so the search covers earlier accounts only, and the break credits at most one
      // inviter.
      for (auto& inviter : state.users) {
        if (UpperCase(inviter.referral.code) == UpperCase(*referral_code)) {
          ++inviter.referral.pending;
          break;
        }
      }
    }
    User user;
    user.id = "u-" + RandomHex(6);
    user.email = *email;
    user.password = PasswordHash::Of(*password);
    user.max_devices = state.settings.default_max_devices;
    user.referral.code = RandomHex(8, true);
    state.users.push_back(std::move(user));
    // user has been moved from, so the rest works on the stored element.
    const User& added = state.users.back();
    Session& session = state.OpenSession(added, *device_id, *device_name, now);
    SendData(res, 201, SessionJson(state, added, session, now));
  });
}

void RegistrationCode(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto email = RequireText(*body, "email", res);
  if (!email) return;
  if (!IsValidEmail(*email)) return SendError(res, 400, "invalid email");
  store.With([&](State& state, TimePoint) {
    if (state.FindUserByEmail(*email) != nullptr) {
      return SendError(res, 409, "email already registered");
    }
    // Nothing is sent from here; the address is only noted for Register. Asking again for the same
    // address leaves the set as it was.
    state.registration_code_emails.insert(LowerCase(*email));
    SendData(res, 200, json{{"sent", true}});
  });
}

void Refresh(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto refresh_token = RequireText(*body, "refresh_token", res);
  if (!refresh_token) return;
  store.With([&](State& state, TimePoint now) {
    Session* old_session = state.FindSessionByRefreshToken(*refresh_token);
    if (old_session == nullptr) return SendError(res, 401, "invalid refresh token");
    User* user = state.FindUserById(old_session->user_id);
    // A session whose account is gone or banned is erased as well as refused, so its refresh token
    // finds nothing next time and gets 401 instead of 403.
    if (user == nullptr || user->banned) {
      std::erase_if(state.sessions,
                    [&](const Session& s) { return s.refresh_token == *refresh_token; });
      return SendError(res, 403, "user is banned");
    }
    // Rotation: the old pair stops working once the new one is handed out.
    std::string device_id = old_session->device_id;
    std::string device_name = old_session->device_name;
    // The device fields are copied before this point because old_session must not be read once its
    // entry is erased. The predicate compares with the request's own token for the same reason,
    // not through old_session.
    std::erase_if(state.sessions,
                  [&](const Session& s) { return s.refresh_token == *refresh_token; });
    Session& session = state.OpenSession(*user, device_id, device_name, now);
    SendData(res, 200, json{{"tokens", State::TokensJson(session)}});
  });
}

void Logout(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    // A copy is needed: the predicate runs while erase_if rearranges the sessions, so it must not
    // read the token through the session pointer.
    std::string token = session->access_token;
    std::erase_if(state.sessions, [&](const Session& s) { return s.access_token == token; });
    SendData(res, 200, json{{"logged_out", true}});
  });
}

void ForgotPassword(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto email = RequireText(*body, "email", res);
  if (!email) return;
  if (!IsValidEmail(*email)) return SendError(res, 400, "invalid email");
  store.With([&](State& state, TimePoint) {
    // Unknown addresses get the same answer, so the call tells nobody who has an account.
    if (User* user = state.FindUserByEmail(*email)) state.password_reset_user_id = user->id;
    SendData(res, 200, json{{"sent", true}});
  });
}

void ResetPassword(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto token = RequireText(*body, "token", res);
  if (!token) return;
  auto password = RequireText(*body, "password", res);
  if (!password) return;
  store.With([&](State& state, TimePoint) {
    // The token is a shared setting, so the account to change comes from the id left by
    // ForgotPassword. With no id pending, even the right token is refused.
    User* user =
        state.password_reset_user_id ? state.FindUserById(*state.password_reset_user_id) : nullptr;
    if (user == nullptr || *token != state.settings.password_reset_code) {
      return SendError(res, 400, "invalid or expired reset token");
    }
    // Comes after the token check and before any change, so a password that is too short leaves
    // the reset pending and the same token can be sent again.
    if (!CheckNewPassword(*password, res)) return;
    user->password = PasswordHash::Of(*password);
    // Ends the pending reset, so the token works once per ForgotPassword call.
    state.password_reset_user_id.reset();
    // No device is named here, in contrast to RemoveDevice, which passes the id of the one whose
    // sign-ins should end.
    state.RevokeSessions(user->id, std::nullopt);
    SendData(res, 200, json{{"reset", true}});
  });
}

void Me(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    User* user = state.FindUserById(session->user_id);
    // The token was valid but its account no longer exists, and the client gets the same answer as
    // for a bad token.
    if (user == nullptr) return SendError(res, 401, "invalid or expired token");
    SendData(res, 200, state.UserJson(*user, now));
  });
}

}  // namespace

void AddAuthRoutes(ApiRouter& router, StateStore& store) {
  // Saves repeating the store for each route. Logout and Me identify the caller by bearer token;
  // the other handlers work from the body alone.
  auto bind = [&store](StoreHandler fn) { return BindStore(store, fn); };
  router.Post("/api/v1/auth/login", bind(Login));
  router.Post("/api/v1/auth/register", bind(Register));
  router.Post("/api/v1/auth/registration-code", bind(RegistrationCode));
  router.Post("/api/v1/auth/refresh", bind(Refresh));
  router.Post("/api/v1/auth/logout", bind(Logout));
  router.Post("/api/v1/auth/forgot-password", bind(ForgotPassword));
  router.Post("/api/v1/auth/reset-password", bind(ResetPassword));
  router.Get("/api/v1/me", bind(Me));
}

}  // namespace ferrowyn::devserver

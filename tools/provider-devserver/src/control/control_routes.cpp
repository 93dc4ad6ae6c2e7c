/*
 * Gives tests a way to steer the running server: reset it, queue canned answers, read or clear the
 * request log, change settings and mark orders as paid. Handlers with a JSON body check all of it
 * before they touch shared state, so a rejected call changes nothing. The helpers that read a
 * member write the error answer themselves, and the caller then just returns. Calls that succeed
 * without data to return answer 204.
 */
#include "tools/provider-devserver/src/control/control_routes.h"

#include <regex>

#include "tools/provider-devserver/src/api/body_reading.h"
#include "tools/provider-devserver/src/api/http_helpers.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

void NoContent(Response& res) { res.status = 204; }

// Reads an optional integer member within [min, max]; answers 400 when it is out of shape.
bool ReadInteger(const json& body, const char* key, int64_t min, int64_t max,
                 std::optional<int64_t>& out, Response& res) {
  auto it = body.find(key);
  // An absent member is fine and leaves out empty, so the caller chooses between a default and no
  // change. A member that is present but null fails the integer test below.
  if (it == body.end()) return true;
  if (!it->is_number_integer() || it->get<int64_t>() < min || it->get<int64_t>() > max) {
    SendError(res, 400,
              std::string(key) + " must be an integer from " + std::to_string(min) + " to " +
                  std::to_string(max));
    return false;
  }
  out = it->get<int64_t>();
  return true;
}

// Turns the request body into a RouteScript. Only method and path are required; a body of just
// those two queues one empty 200 answer of type application/json.
void AddScript(RouteScripts& scripts, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  auto method = RequireText(*body, "method", res);
  if (!method) return;
  auto path = RequireText(*body, "path", res);
  if (!path) return;
  if (path->empty() || (*path)[0] != '/') return SendError(res, 400, "path must start with /");
  RouteScript script;
  auto text = OptionalText(*body, "body", "", res);
  if (!text) return;
  auto content_type = OptionalText(*body, "content_type", "application/json", res);
  if (!content_type) return;
  std::optional<int64_t> status, delay, drip, times;
  // The chain stops at the first failure, so only one error answer is written.
  if (!ReadInteger(*body, "status", 100, 599, status, res) ||
      !ReadInteger(*body, "delay_ms", 0, 600000, delay, res) ||
      !ReadInteger(*body, "drip_bytes_per_s", 0, 1 << 30, drip, res) ||
      !ReadInteger(*body, "times", 0, 1 << 30, times, res)) {
    return;
  }
  script.body = *text;
  script.content_type = *content_type;
  script.status = static_cast<int>(status.value_or(200));
  script.delay_ms = delay.value_or(0);
  script.drip_bytes_per_s = drip.value_or(0);
  // An explicit 0 is kept as 0 and makes the script stay until it is cleared; only an absent
  // member becomes 1.
  script.times = times.value_or(1);
  // Lookups compare the method exactly, so "get" has to be stored as "GET" to match a request.
  scripts.Add(UpperCase(*method), *path, std::move(script));
  NoContent(res);
}

void ChangeConfig(StateStore& store, const Request& req, Response& res) {
  auto body = ReadJsonObject(req, res);
  if (!body) return;
  std::optional<int64_t> ttl, paid_after, build;
  // The LL suffix makes the products 64-bit. Ten years is 315360000 seconds, but in milliseconds
  // it is 315360000000, which does not fit in 32 bits.
  if (!ReadInteger(*body, "access_token_ttl_s", 0, 10LL * 365 * 24 * 3600, ttl, res) ||
      !ReadInteger(*body, "order_paid_after_ms", -1, 10LL * 365 * 24 * 3600 * 1000, paid_after,
                   res) ||
      !ReadInteger(*body, "release_build", 1, 2100000000, build, res)) {
    return;
  }
  auto version = OptionalText(*body, "release_version", "", res);
  if (!version) return;
  // The version goes into the installer name, the download URL and the page's HTML, and this
  // pattern has no room for slashes, quotes, spaces or angle brackets.
  static const std::regex kVersion("^[A-Za-z0-9.+-]{1,80}$");
  // An empty version counts as absent, here and in the update below.
  if (!version->empty() && !std::regex_match(*version, kVersion)) {
    return SendError(res, 400, "release_version must be 1 to 80 of A-Z a-z 0-9 . + -");
  }
  // All checked values are applied in one With call, and members that were not sent keep their
  // current value.
  store.With([&](State& state, TimePoint) {
    if (ttl) state.settings.access_token_ttl_s = *ttl;
    if (paid_after) state.settings.order_paid_after_ms = *paid_after;
    if (build) state.release.build = *build;
    if (!version->empty()) state.release.version = *version;
  });
  NoContent(res);
}

void PayOrder(StateStore& store, const Request& req, Response& res) {
  // Group 1 of the route pattern is the order id, a single path segment without slashes.
  std::string id = req.matches[1];
  // The callback only reports whether the order exists; the answer is written once With has
  // returned.
  bool found = store.With([&](State& state, TimePoint now) {
    Order* order = state.FindOrder(id);
    if (order == nullptr) return false;
    state.MarkPaid(*order, now);
    return true;
  });
  if (found) {
    NoContent(res);
  } else {
    SendError(res, 404, "order not found");
  }
}

}  // namespace

// The handlers keep references to store, log and scripts, so all three must outlive the server's
// last request. main declares them before the server for that reason to hold.
void AddControlRoutes(httplib::Server& server, StateStore& store, RequestLog& log,
                      RouteScripts& scripts) {
  server.Post("/__control/reset", ReadingBody([&](const Request&, Response& res) {
                store.Reset();
                scripts.Clear();
                log.Clear();
                NoContent(res);
              }));
  server.Post("/__control/script", ReadingBody([&scripts](const Request& req, Response& res) {
                AddScript(scripts, req, res);
              }));
  server.Delete("/__control/script", [&scripts](const Request&, Response& res) {
    scripts.Clear();
    NoContent(res);
  });
  server.Get("/__control/requests",
             [&log](const Request&, Response& res) { SendJson(res, 200, log.Entries()); });
  server.Delete("/__control/requests", [&log](const Request&, Response& res) {
    log.Clear();
    NoContent(res);
  });
  server.Post("/__control/config", ReadingBody([&store](const Request& req, Response& res) {
                ChangeConfig(store, req, res);
              }));
  server.Post(
      R"(/__control/orders/([^/]+)/pay)",
      ReadingBody([&store](const Request& req, Response& res) { PayOrder(store, req, res); }));
}

}  // namespace ferrowyn::devserver

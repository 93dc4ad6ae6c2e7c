/*
 * Accepts analytics events over two POST routes, checking their members and then discarding them,
 * since neither handler stores anything. The anonymous route only validates the body, while the
 * client route first requires Authenticate to succeed.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// An event needs its visitor and name; the other members are optional texts.
bool CheckEvent(const Request& req, Response& res) {
  // Nothing is written to res here or by the callers on failure, so the error answer is left to
  // the helper that was given res.
  auto body = ReadJsonObject(req, res);
  if (!body) return false;
  if (!RequireText(*body, "visitor_id", res) || !RequireText(*body, "name", res)) return false;
  for (const char* key : {"channel", "platform", "version", "page"}) {
    if (!OptionalText(*body, key, "", res)) return false;
  }
  return true;
}

void AnonymousEvent(StateStore&, const Request& req, Response& res) {
  if (CheckEvent(req, res)) SendData(res, 200, json{{"accepted", true}});
}

void ClientEvent(StateStore& store, const Request& req, Response& res) {
  // Only the yes or no leaves the callback, not the pointer into the state. Sign-in is decided
  // before the body is looked at.
  bool signed_in = store.With(
      [&](State& state, TimePoint now) { return Authenticate(state, req, res, now) != nullptr; });
  if (signed_in && CheckEvent(req, res)) SendData(res, 200, json{{"accepted", true}});
}

}  // namespace

void AddAnalyticsRoutes(ApiRouter& router, StateStore& store) {
  router.Post("/api/v1/analytics/events", BindStore(store, AnonymousEvent));
  router.Post("/api/v1/analytics/client-events", BindStore(store, ClientEvent));
}

}  // namespace ferrowyn::devserver

/*
 * Serves the two public lists, countries and plans, without asking for a session. Each handler
 * copies what it needs into a JSON array inside store.With and sends the answer after With has
 * returned. Neither changes the state.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

void Countries(StateStore& store, const Request&, Response& res) {
  json list = store.With([](State& state, TimePoint) {
    json countries = json::array();
    for (const auto& country : state.countries) {
      countries.push_back({{"code", country.code},
                           {"name", country.name},
                           {"flag_emoji", country.flag_emoji},
                           {"premium_only", country.premium_only},
                           {"online_count", country.online_count}});
    }
    return countries;
  });
  SendData(res, 200, list);
}

void Plans(StateStore& store, const Request&, Response& res) {
  json list = store.With([](State& state, TimePoint) {
    json plans = json::array();
    for (const auto& plan : state.plans) {
      // The currency is fixed text, not a field of the plan. CreateOrder turns the same
      // price_cents into USDT units.
      plans.push_back({{"id", plan.id},
                       {"name", plan.name},
                       {"duration_days", plan.duration_days},
                       {"price_cents", plan.price_cents},
                       {"currency", "USDT"},
                       {"max_devices", plan.max_devices}});
    }
    return plans;
  });
  SendData(res, 200, list);
}

}  // namespace

void AddCatalogRoutes(ApiRouter& router, StateStore& store) {
  router.Get("/api/v1/countries", BindStore(store, Countries));
  router.Get("/api/v1/plans", BindStore(store, Plans));
}

}  // namespace ferrowyn::devserver

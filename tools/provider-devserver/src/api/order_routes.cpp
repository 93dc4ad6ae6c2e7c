/*
 * Creates payment orders for plans and lets users read back their own. Each handler authenticates
 * first and then works on state.orders, where CreateOrder appends and the other two only read. The
 * client chooses a request_id for each purchase, which makes creation repeatable: sending the same
 * request again returns the existing order instead of making a second one.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"
#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// One cent is a hundredth of 1000000 units, so a price of 499 cents becomes 4990000 units.
constexpr int64_t kUnitsPerCent = 10000;  // USDT has six decimals
constexpr auto kOrderLifetime = std::chrono::minutes(30);

void CreateOrder(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    auto body = ReadJsonObject(req, res);
    if (!body) return;
    auto plan_id = body->find("plan_id");
    auto request_id = body->find("request_id");
    // The order of the tests matters: each member is checked for presence, then for type, before
    // its text is read. A request_id may have 1 to 128 bytes.
    if (plan_id == body->end() || !plan_id->is_string() || request_id == body->end() ||
        !request_id->is_string() || request_id->get<std::string>().empty() ||
        request_id->get<std::string>().size() > 128) {
      return SendError(res, 400, "invalid payment request");
    }
    User* user = state.FindUserById(session->user_id);
    if (user == nullptr) return SendError(res, 401, "invalid or expired token");
    if (user->banned) return SendError(res, 403, "user is banned");
    std::string wanted_plan = plan_id->get<std::string>();
    std::string wanted_request = request_id->get<std::string>();

    // A retried creation carries the same request id and gets the order made the first time.
    for (const auto& order : state.orders) {
      // Request ids are scoped to the user, so two users may send the same one without conflict.
      if (order.user_id != user->id || order.request_id != wanted_request) continue;
      // The same id with another plan is not a retry; returning the old order would confirm a plan
      // the client did not ask for.
      if (order.plan_id != wanted_plan) {
        return SendError(res, 409, "payment request conflicts with existing order");
      }
      return SendData(res, 200, State::OrderJson(order));
    }
    // Looked up after the search for a retry, so an order already made is still returned even if
    // its plan can no longer be found.
    const Plan* plan = state.FindPlan(wanted_plan);
    if (plan == nullptr) return SendError(res, 400, "plan is not active");

    Order order;
    order.id = "ord_" + RandomHex(10);
    order.user_id = user->id;
    order.request_id = wanted_request;
    order.plan_id = plan->id;
    // The name and the amount are copied into the order, so it keeps the terms of the moment it
    // was created.
    order.plan_name = plan->name;
    order.address = RandomTronAddress();
    order.gateway_payment_id = "gp_" + RandomHex(8);
    order.amount_units = plan->price_cents * kUnitsPerCent;
    order.created_at = now;
    order.expires_at = now + kOrderLifetime;
    // A negative setting leaves pay_at unset, 0 makes it the creation time, and 5000 puts it five
    // seconds later.
    if (state.settings.order_paid_after_ms >= 0) {
      order.pay_at = now + std::chrono::milliseconds(state.settings.order_paid_after_ms);
    }
    state.orders.push_back(std::move(order));
    // order was moved into the list, so the answer is built from the stored element.
    SendData(res, 201, State::OrderJson(state.orders.back()));
  });
}

void ListOrders(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    json list = json::array();
    // CreateOrder appends at the end, so walking backwards gives this order without sorting.
    for (auto it = state.orders.rbegin(); it != state.orders.rend(); ++it) {  // newest first
      if (it->user_id == session->user_id) list.push_back(State::OrderJson(*it));
    }
    SendData(res, 200, list);
  });
}

void GetOrder(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    Order* order = state.FindOrder(req.matches[1]);
    // Another user's order gets the same 404 as a missing one, so the answer does not reveal that
    // the id exists.
    if (order == nullptr || order->user_id != session->user_id) {
      return SendError(res, 404, "order not found");
    }
    SendData(res, 200, State::OrderJson(*order));
  });
}

}  // namespace

void AddOrderRoutes(ApiRouter& router, StateStore& store) {
  router.Post("/api/v1/orders", BindStore(store, CreateOrder));
  router.Get("/api/v1/orders", BindStore(store, ListOrders));
  // [^/]+ takes a single path segment, so a longer path below an order does not match.
  router.Get(R"(/api/v1/orders/([^/]+))", BindStore(store, GetOrder));
}

}  // namespace ferrowyn::devserver

#pragma once

#include "tools/provider-devserver/src/api/api_router.h"
#include "tools/provider-devserver/src/store/state_store.h"

namespace ferrowyn::devserver {

using StoreHandler = void (*)(StateStore&, const httplib::Request&, httplib::Response&);

inline ApiRouter::Handler BindStore(StateStore& store, StoreHandler fn) {
  return [&store, fn](const httplib::Request& req, httplib::Response& res) { fn(store, req, res); };
}

// One function per API area; each registers its calls under /api/v1.
void AddAuthRoutes(ApiRouter& router, StateStore& store);
void AddAnalyticsRoutes(ApiRouter& router, StateStore& store);
void AddCatalogRoutes(ApiRouter& router, StateStore& store);
void AddConfigRoutes(ApiRouter& router, StateStore& store);
void AddOrderRoutes(ApiRouter& router, StateStore& store);
void AddReferralRoutes(ApiRouter& router, StateStore& store);
void AddRedeemRoutes(ApiRouter& router, StateStore& store);
void AddDeviceRoutes(ApiRouter& router, StateStore& store);
// The website: release manifest and download pages.
void AddWebsiteRoutes(ApiRouter& router, StateStore& store);

}  // namespace ferrowyn::devserver

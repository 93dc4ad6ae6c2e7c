#pragma once

#include <memory>

#include "ui/app/router/app_router_delegate.h"
#include "ui/app/router/home_flow_dependencies.h"
#include "ui/features/countries/data/countries_repository.h"
#include "ui/features/countries/data/region_preference_store.h"
#include "ui/features/redeem/data/redeem_repository.h"
#include "ui/features/subscriptions/data/subscription_repository.h"
#include "ui/features/vpn/data/vpn_repository.h"

namespace ferrowyn::ui {

class AppComposition;

// Made once, when the root view is first built, and kept for the whole run: the repositories
// the home flow needs (each with its own HTTP client on the API base URL), the region
// preference on the secure store, and the delegate that decides the page.
class AppRouter {
 public:
  AppRouter(AppComposition& composition, HomeFlowFactory homeFlow);
  AppRouter(const AppRouter&) = delete;
  AppRouter& operator=(const AppRouter&) = delete;
  ~AppRouter();

  AppRouterDelegate& routerDelegate() { return *_delegate; }

 private:
  CountriesRepository _countries;
  SubscriptionRepository _subscriptions;
  RedeemRepository _redeem;
  RegionPreferenceStore _regions;
  VpnRepository _vpn;
  std::unique_ptr<AppRouterDelegate> _delegate;
};

}  // namespace ferrowyn::ui

/*
 * Makes the repositories from the composition's clock, store and API base URL, then passes them by
 * reference, beside the composition's own objects, to the delegate. Those references are kept for
 * later page builds, so the composition has to outlive the router.
 */
#include "ui/app/router/app_router.h"

#include "ui/app/app_composition.h"
#include "ui/features/vpn/platform/vpn_platform.h"

namespace ferrowyn::ui {

AppRouter::AppRouter(AppComposition& composition, HomeFlowFactory homeFlow)
    : _countries(composition.clock(), composition.apiBaseUrl()),
      _subscriptions(composition.store(), composition.clock(), composition.apiBaseUrl()),
      _redeem(composition.clock(), composition.apiBaseUrl()),
      _regions(composition.store()),
      _vpn(composition.clock(), composition.apiBaseUrl()) {
  // Named references let the platform factory capture the messenger and the store themselves and
  // be called long after this constructor has returned.
  BinaryMessenger& messenger = composition.messenger();
  SecureStore& store = composition.store();
  // Made last and declared as the last member, so it is destroyed before the repositories its
  // pages refer to.
  _delegate = std::make_unique<AppRouterDelegate>(
      composition.auth(),
      AppRouterPages{
          .language = composition.language(),
          .ticker = composition.ticker(),
          .clock = composition.clock(),
          .lifecycle = composition.lifecycle(),
          .messenger = messenger,
          .identity = composition.identity(),
          .analytics = composition.analytics(),
          .apiBaseUrl = composition.apiBaseUrl(),
          .countries = _countries,
          .subscriptions = _subscriptions,
          .redeem = _redeem,
          .regions = _regions,
          .vpn = _vpn,
          .platformFactory = [&messenger,
                              &store] { return createDefaultVpnPlatform(messenger, store); },
          .homeFlow = std::move(homeFlow),
      });
}

AppRouter::~AppRouter() = default;

}  // namespace ferrowyn::ui

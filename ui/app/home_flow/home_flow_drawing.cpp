// What the flow shows: the shell's fields and the page of the current step. A new step gets a
// new page; otherwise the page shown takes the new values.
#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/core/localization/app_language.h"
#include "ui/features/account/presentation/account_screen.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/countries/presentation/country_selection_screen.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/redeem/presentation/redeem_screen.h"
#include "ui/features/subscriptions/presentation/subscription_screen.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"
#include "ui/shared/background/landscape_backdrop.h"
#include "ui/shared/shell/windows_desktop_shell.h"

namespace ferrowyn::ui {
namespace {

HomeScreenInputs homeInputs(const HomeFlowState& state, const AuthState& auth,
                            const VpnController* controller, TunnelState shown, bool busy) {
  HomeScreenInputs inputs;
  if (auth.user) inputs.membershipExpiry = auth.user->expiresAt;
  inputs.preferredRegionCode = state.preferredRegionCode;
  inputs.connectingRegionCode = state.connectingRegionCode;
  inputs.tunnelState = shown;
  inputs.preparing = state.preparing;
  inputs.busy = busy;
  inputs.reconnecting = controller != nullptr && controller->state().isReconnecting;
  return inputs;
}

void showAccount(AccountScreen& page, const AuthState& auth) {
  if (auth.user) {
    page.setAccount(auth.user->email, auth.user->expiresAt);
  } else {
    page.setAccount(std::nullopt, std::nullopt);
  }
  page.setAuthenticating(auth.status == AuthStatus::authenticating);
  page.setErrorMessage(auth.error ? std::optional<QString>(auth.error->message()) : std::nullopt);
}

}  // namespace

void AuthenticatedHomeFlow::_redraw() {
  if (!_isMounted() || _shell == nullptr) return;
  const bool busy = _isQuickConnectBusy();

  WindowsDesktopShell::Fields fields;
  fields.selectedIndex = navigationIndexOf(_state.step);
  if (!busy) {
    fields.onNavigate = [this](int index) {
      switch (index) {
        case 0:
          _showCountries();
          return;
        case 1:
          _showCountrySelection();
          return;
        case 2:
          _handleSubscribe();
          return;
        case 3:
          _showAccount();
          return;
        default:
          return;
      }
    };
  }
  fields.routingMode = _vpnPlatform->routingMode();
  fields.captureMode = _vpnPlatform->captureMode();
  if (_state.preferencesLoaded && !busy && _homeTunnelState() != TunnelState::connected) {
    fields.onRoutingModeChanged = [this](MihomoRoutingMode mode) { _changeWindowsMode(mode); };
    fields.onCaptureModeChanged = [this](WindowsCaptureMode mode) { _changeWindowsCapture(mode); };
  }
  _shell->setFields(std::move(fields));

  if (_shownStep != _state.step) {
    _shownStep = _state.step;
    _page = _buildPage();
    // The home page and the country selection draw their own landscape.
    if (_state.step != HomeFlowStep::countries && _state.step != HomeFlowStep::countrySelection)
      addLandscapeBackdrop(*_page, _deps.ticker);
    _shell->setPage(_page);
  } else {
    _updatePage();
  }
}

QWidget* AuthenticatedHomeFlow::_buildPage() {
  const AuthState& auth = _deps.auth.state();
  switch (_state.step) {
    case HomeFlowStep::countries: {
      HomeScreen::Actions actions;
      actions.onCountrySelected = [this](const CountrySummary& country) {
        _handleCountrySelected(country);
      };
      actions.onOpenAccount = [this] { _showAccount(); };
      actions.onRenew = [this] { _handleSubscribe(); };
      return new HomeScreen(
          _deps.countries, _deps.ticker, _deps.clock, std::move(actions),
          homeInputs(_state, auth, _controller, _homeTunnelState(), _isQuickConnectBusy()));
    }
    case HomeFlowStep::countrySelection: {
      CountrySelectionScreen::Fields fields;
      fields.preferredCode = _state.preferredRegionCode;
      fields.onBack = [this] { _showAccount(); };
      fields.onSelected = [this](const CountrySummary& country) {
        _handlePreferredCountrySelected(country);
      };
      return new CountrySelectionScreen(_deps.countries, _deps.ticker, std::move(fields));
    }
    case HomeFlowStep::subscription:
      return new SubscriptionScreen(
          _deps.subscriptions,
          [this](SubscriptionPlan plan) { return _handleSubscribePlan(std::move(plan)); },
          [this] { _showAccount(); }, [this] { _showOrders(); }, _deps.language, &_deps.ticker);
    case HomeFlowStep::redeem: {
      auto* page = new RedeemScreen(
          [this] { return _handleClaimFreeWeek(); },
          [this](QString code) { return _handleApplyRedeemCode(std::move(code)); },
          [this] { _showAccount(); }, _deps.language, &_deps.ticker);
      page->setBusy(_state.isRedeeming);
      return page;
    }
    case HomeFlowStep::account: {
      AccountScreenActions actions;
      actions.onLogout = [this] { _handleLogout(); };
      actions.onLogin = [this](QString email, QString password) {
        return _handleLogin(std::move(email), std::move(password));
      };
      actions.onRegister = [this](QString email, QString password, QString verificationCode,
                                  QString referralCode) {
        return _handleRegister(std::move(email), std::move(password), std::move(verificationCode),
                               std::move(referralCode));
      };
      actions.onRequestRegistrationCode = [this](QString email) {
        return _handleRequestRegistrationCode(std::move(email));
      };
      actions.onForgotPassword = [this] { _showPasswordReset(); };
      actions.onChangeRegion = [this] { _showCountrySelection(); };
      actions.onRedeem = [this] { _showRedeem(); };
      actions.onRenew = [this] { _handleSubscribe(); };
      actions.onBack = [this] { _showCountries(); };
      actions.onDevices = [this] { _showDevices(); };
      actions.onReferrals = [this] { _showReferrals(); };
      auto* page = new AccountScreen(std::move(actions), _deps.language, &_deps.ticker);
      showAccount(*page, auth);
      return page;
    }
  }
  return nullptr;
}

void AuthenticatedHomeFlow::_updatePage() {
  QWidget* current = page();
  if (current == nullptr) return;
  const AuthState& auth = _deps.auth.state();
  switch (_state.step) {
    case HomeFlowStep::countries:
      if (auto* home = qobject_cast<HomeScreen*>(current)) {
        home->setInputs(
            homeInputs(_state, auth, _controller, _homeTunnelState(), _isQuickConnectBusy()));
      }
      return;
    case HomeFlowStep::countrySelection:
      if (auto* selection = qobject_cast<CountrySelectionScreen*>(current)) {
        CountrySelectionScreen::Fields fields;
        fields.preferredCode = _state.preferredRegionCode;
        fields.onBack = [this] { _showAccount(); };
        fields.onSelected = [this](const CountrySummary& country) {
          _handlePreferredCountrySelected(country);
        };
        selection->setFields(std::move(fields));
      }
      return;
    case HomeFlowStep::subscription:
      return;
    case HomeFlowStep::redeem:
      if (auto* redeem = qobject_cast<RedeemScreen*>(current)) redeem->setBusy(_state.isRedeeming);
      return;
    case HomeFlowStep::account:
      if (auto* account = qobject_cast<AccountScreen*>(current)) showAccount(*account, auth);
      return;
  }
}

}  // namespace ferrowyn::ui

// The commerce actions: orders and their payment pages, the order list, the referral centre,
// the device page and the two redeem actions. Every authorised request runs for the session
// that started it and is refused once the signed-in user changed.
//
// The coroutines here hold no lambdas and build no pages themselves: callbacks and pages are
// made by plain functions, which keeps captured values out of coroutine frames (GCC 12
// mishandles lambdas and temporaries inside coroutine bodies).
#include <QPointer>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/app/home_flow/home_flow_errors.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/errors/app_exception.h"
#include "ui/core/errors/state_error.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/devices/data/device_repository.h"
#include "ui/features/devices/presentation/device_screen.h"
#include "ui/features/redeem/data/redeem_repository.h"
#include "ui/features/referrals/data/referral_repository.h"
#include "ui/features/referrals/presentation/referral_screen.h"
#include "ui/features/subscriptions/data/subscription_repository.h"
#include "ui/features/subscriptions/presentation/order_list_screen.h"
#include "ui/features/subscriptions/presentation/payment_screen.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"
#include "ui/shared/navigation/navigator.h"

namespace ferrowyn::ui {
namespace {

const QString kSignInFirst = QStringLiteral("请先登录");
const QString kSessionChanged = QStringLiteral("登录已变更，请重新打开页面");
const QString kOrderSessionChanged = QStringLiteral("登录已变更");
const QString kReferralsChanged = QStringLiteral("登录已变更，请重新打开邀请中心");
const QString kDevicesChanged = QStringLiteral("登录已变更，请重新打开设备管理");
const QString kSigningOut = QStringLiteral("正在退出，请稍后重试");
const QString kRefreshFailed = QStringLiteral("订阅刷新失败");

[[noreturn]] void failState(const QString& key) { throw StateError(i18n::tr(key).toStdString()); }

QCoro::Task<void> nothingToDo() { co_return; }

// The answer to a callback of a page that outlived the flow.
template <typename T>
QCoro::Task<T> refused(QString key) {
  co_await nothingToDo();
  failState(key);
  if constexpr (!std::is_void_v<T>) co_return T();
}

QCoro::Task<void> ignoringResult(QCoro::Task<bool> work) {
  try {
    co_await std::move(work);
  } catch (...) {
  }
}

// A back action that takes the page out of the navigator.
std::function<void()> closing(Navigator& navigator, std::shared_ptr<QPointer<QWidget>> page) {
  const QPointer<Navigator> guard(&navigator);
  return [guard, page] {
    if (guard && *page) guard->removePage(*page);
  };
}

bool isAppException(const std::exception_ptr& error, std::optional<int>* status) {
  try {
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    *status = e.statusCode();
    return true;
  } catch (...) {
    return false;
  }
}

QString redeemMessage(const RedeemResult& result) {
  const int64_t days = result.addedDays();
  if (days < 1) return i18n::tr(QStringLiteral("兑换成功，有效期已更新"));
  return i18n::tr(QStringLiteral("兑换成功，已增加 {0} 天有效期"), {QVariant::fromValue(days)});
}

std::function<QCoro::Task<ReferralSummary>(QString)> referralLoading(
    std::shared_ptr<ReferralRepository> repository) {
  return [repository](QString token) { return repository->load(std::move(token)); };
}

QString thisDeviceName() {
  return i18n::tr(QStringLiteral("{0} 设备"), {QStringLiteral("windows")});
}

}  // namespace

std::optional<QString> AuthenticatedHomeFlow::_currentUserId() const {
  const AuthState& auth = _deps.auth.state();
  return auth.user ? std::optional<QString>(auth.user->id) : std::nullopt;
}

bool AuthenticatedHomeFlow::_isSameSession(int generation,
                                           const std::optional<QString>& userId) const {
  return _isMounted() && _state.sessionGeneration == generation && _currentUserId() == userId;
}

void AuthenticatedHomeFlow::_requireSession(const QPointer<AuthenticatedHomeFlow>& self,
                                            int generation, const std::optional<QString>& userId,
                                            const QString& key) {
  if (!self || !self->_isSameSession(generation, userId)) failState(key);
}

template <typename T>
QCoro::Task<T> AuthenticatedHomeFlow::_withPaymentToken(
    std::function<QCoro::Task<T>(QString)> action) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  const AuthState& auth = _deps.auth.state();
  if (!auth.user || !auth.tokens) failState(kSignInFirst);
  const int generation = _state.sessionGeneration;
  const std::optional<QString> userId = auth.user->id;
  const QString token = auth.tokens->accessToken;

  std::exception_ptr first;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await action(token);
      _requireSession(self, generation, userId, kSessionChanged);
      co_return;
    } else {
      T result = co_await action(token);
      _requireSession(self, generation, userId, kSessionChanged);
      co_return result;
    }
  } catch (const AppException&) {
    first = std::current_exception();
  }
  // Only an expired access token earns one refresh and a second attempt.
  _requireSession(self, generation, userId, kSessionChanged);
  std::optional<int> status;
  isAppException(first, &status);
  if (status != 401) std::rethrow_exception(first);
  const bool refreshed = co_await _deps.auth.refreshSession();
  _requireSession(self, generation, userId, kSessionChanged);
  if (!refreshed || !_deps.auth.state().tokens) std::rethrow_exception(first);
  const QString renewed = _deps.auth.state().tokens->accessToken;
  if constexpr (std::is_void_v<T>) {
    co_await action(renewed);
    _requireSession(self, generation, userId, kSessionChanged);
  } else {
    T result = co_await action(renewed);
    _requireSession(self, generation, userId, kSessionChanged);
    co_return result;
  }
}

// ---- orders and payment ----

QCoro::Task<void> AuthenticatedHomeFlow::_handleSubscribePlan(SubscriptionPlan plan) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  const AuthState& auth = _deps.auth.state();
  const bool signedIn = auth.tokens && (auth.status == AuthStatus::authenticated ||
                                        (auth.status == AuthStatus::error && auth.user));
  if (!signedIn) {
    _state.step = HomeFlowStep::account;
    _redraw();
    _showSnackBar(i18n::tr(QStringLiteral("请先登录后再开通订阅")));
    co_return;
  }
  // A second tap while an order is made or paid.
  if (_state.isSubscribing) co_return;
  _state.isSubscribing = true;
  _redraw();
  const std::optional<QString> userId = _currentUserId();
  std::function<QCoro::Task<PaymentOrder>(QString)> createOrder =
      _orderCreation(plan.id, userId.value_or(QString()));
  try {
    const PaymentOrder order = co_await _withPaymentToken<PaymentOrder>(std::move(createOrder));
    if (self && _isMounted() && _currentUserId() == userId) co_await _openPayment(order);
  } catch (const OperationCancelled&) {
  } catch (...) {
    if (self && _isMounted()) _showSnackBar(_errorMessage(std::current_exception()));
  }
  if (!self || !_isMounted()) co_return;
  _state.isSubscribing = false;
  _redraw();
}

std::function<QCoro::Task<PaymentOrder>(QString)> AuthenticatedHomeFlow::_orderCreation(
    QString planId, QString userId) {
  SubscriptionRepository* repository = &_deps.subscriptions;
  return [repository, planId, userId](QString token) {
    return repository->subscribeToPlan(std::move(token), planId, userId);
  };
}

QCoro::Task<void> AuthenticatedHomeFlow::_openPayment(PaymentOrder order) {
  QWidget* page = _paymentPage(std::move(order));
  try {
    co_await _pushTrackedPage(page);
  } catch (const OperationCancelled&) {
  }
}

QWidget* AuthenticatedHomeFlow::_paymentPage(PaymentOrder order) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  const int generation = _state.sessionGeneration;
  const std::optional<QString> userId = _currentUserId();
  const QString orderId = order.id;
  auto opened = std::make_shared<QPointer<QWidget>>();
  PaymentScreen::RefreshOrder refreshOrder = [self, orderId, userId] {
    if (!self) return refused<PaymentOrder>(kOrderSessionChanged);
    return self->_refreshPaymentOrder(orderId, userId);
  };
  PaymentScreen::OnPaid onPaid = [self, generation, userId] {
    // A page left over from another session has nothing to refresh.
    if (!self) return nothingToDo();
    return self->_refreshAfterPayment(generation, userId);
  };
  auto* page = new PaymentScreen(std::move(order), std::move(refreshOrder), std::move(onPaid),
                                 closing(_deps.navigator, opened), _deps.language, _deps.lifecycle,
                                 _deps.clock, &_deps.ticker);
  *opened = page;
  return page;
}

QCoro::Task<PaymentOrder> AuthenticatedHomeFlow::_refreshPaymentOrder(
    QString orderId, std::optional<QString> userId) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  if (_currentUserId() != userId) failState(kOrderSessionChanged);
  std::function<QCoro::Task<PaymentOrder>(QString)> readOrder = _orderReading(orderId);
  PaymentOrder order = co_await _withPaymentToken<PaymentOrder>(std::move(readOrder));
  if (!self || self->_currentUserId() != userId) failState(kOrderSessionChanged);
  co_return order;
}

std::function<QCoro::Task<PaymentOrder>(QString)> AuthenticatedHomeFlow::_orderReading(
    QString orderId) {
  SubscriptionRepository* repository = &_deps.subscriptions;
  return [repository, orderId](QString token) {
    return repository->getOrder(std::move(token), orderId);
  };
}

QCoro::Task<void> AuthenticatedHomeFlow::_refreshAfterPayment(int generation,
                                                              std::optional<QString> userId) {
  // After a change of user the payment belongs to a session that is gone: nothing to do.
  if (!_isSameSession(generation, userId)) co_return;
  const bool refreshed = co_await _deps.auth.refreshSession();
  if (!refreshed) failState(kRefreshFailed);
}

QCoro::Task<void> AuthenticatedHomeFlow::_showOrders() {
  QWidget* page = _orderListPage();
  try {
    co_await _pushTrackedPage(page);
  } catch (...) {
  }
}

QWidget* AuthenticatedHomeFlow::_orderListPage() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  auto opened = std::make_shared<QPointer<QWidget>>();
  SubscriptionRepository* repository = &_deps.subscriptions;
  OrderListScreen::LoadOrders loadOrders = [self, repository] {
    if (!self) return refused<QList<PaymentOrder>>(kSessionChanged);
    return self->_withPaymentToken<QList<PaymentOrder>>(
        [repository](QString token) { return repository->listOrders(std::move(token)); });
  };
  OrderListScreen::OnOpenOrder openOrder = [self](PaymentOrder order) {
    if (!self) return refused<void>(kSessionChanged);
    return self->_openPayment(std::move(order));
  };
  auto* page = new OrderListScreen(std::move(loadOrders), std::move(openOrder),
                                   closing(_deps.navigator, opened), _deps.language, &_deps.ticker);
  *opened = page;
  return page;
}

// ---- referral centre ----

QCoro::Task<void> AuthenticatedHomeFlow::_showReferrals() {
  if (_state.isSigningOut || !_isSignedIn()) co_return;
  const QPointer<AuthenticatedHomeFlow> self(this);
  auto repository = std::make_shared<ReferralRepository>(_deps.clock, _deps.apiBaseUrl);
  const int generation = _state.sessionGeneration;
  const std::optional<QString> userId = _currentUserId();
  QWidget* page = _referralPage(repository, generation, userId);
  try {
    co_await _pushTrackedPage(page);
    if (self && _isMounted() && _state.sessionGeneration == generation) {
      co_await _deps.auth.refreshSession();
    }
  } catch (...) {
  }
  repository->dispose();
}

QWidget* AuthenticatedHomeFlow::_referralPage(std::shared_ptr<ReferralRepository> repository,
                                              int generation, std::optional<QString> userId) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  auto opened = std::make_shared<QPointer<QWidget>>();
  ReferralScreen::LoadSummary loadSummary = [self, repository, generation, userId] {
    if (!self) return refused<ReferralSummary>(kReferralsChanged);
    return self->_loadReferralSummary(repository, generation, userId);
  };
  auto* page = new ReferralScreen(std::move(loadSummary), closing(_deps.navigator, opened),
                                  _deps.language, &_deps.ticker);
  *opened = page;
  return page;
}

QCoro::Task<ReferralSummary> AuthenticatedHomeFlow::_loadReferralSummary(
    std::shared_ptr<ReferralRepository> repository, int generation, std::optional<QString> userId) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  _requireSession(self, generation, userId, kReferralsChanged);
  std::function<QCoro::Task<ReferralSummary>(QString)> load = referralLoading(repository);
  ReferralSummary summary = co_await _withPaymentToken<ReferralSummary>(std::move(load));
  _requireSession(self, generation, userId, kReferralsChanged);
  co_return summary;
}

// ---- bound devices ----

QCoro::Task<void> AuthenticatedHomeFlow::_showDevices() {
  if (_state.isSigningOut || !_isSignedIn()) co_return;
  auto repository = std::make_shared<DeviceRepository>(_deps.clock, _deps.apiBaseUrl);
  QWidget* page = _devicePage(repository, _state.sessionGeneration, _currentUserId());
  try {
    co_await _pushTrackedPage(page);
  } catch (...) {
  }
  repository->dispose();
}

QWidget* AuthenticatedHomeFlow::_devicePage(std::shared_ptr<DeviceRepository> repository,
                                            int generation, std::optional<QString> userId) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  auto opened = std::make_shared<QPointer<QWidget>>();
  DeviceScreen::LoadDevices loadDevices = [self, repository, generation, userId] {
    if (!self) return refused<DeviceSnapshot>(kDevicesChanged);
    return self->_loadDevices(repository, generation, userId);
  };
  DeviceScreen::OnRemove onRemove = [self, repository, generation, userId](BoundDevice device) {
    if (!self) return refused<void>(kDevicesChanged);
    return self->_removeDevice(repository, generation, userId, std::move(device));
  };
  auto* page = new DeviceScreen(std::move(loadDevices), std::move(onRemove),
                                closing(_deps.navigator, opened), _deps.language, &_deps.ticker);
  *opened = page;
  return page;
}

QCoro::Task<DeviceSnapshot> AuthenticatedHomeFlow::_loadDevices(
    std::shared_ptr<DeviceRepository> repository, int generation, std::optional<QString> userId) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  _requireSession(self, generation, userId, kDevicesChanged);
  // Every load binds this installation again before listing; after a 401 all of it repeats.
  std::function<QCoro::Task<DeviceSnapshot>(QString)> bindAndList =
      _deviceBinding(repository, generation, userId);
  co_return co_await _withPaymentToken<DeviceSnapshot>(std::move(bindAndList));
}

std::function<QCoro::Task<DeviceSnapshot>(QString)> AuthenticatedHomeFlow::_deviceBinding(
    std::shared_ptr<DeviceRepository> repository, int generation, std::optional<QString> userId) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  return [self, repository, generation, userId](QString token) {
    if (!self) return refused<DeviceSnapshot>(kDevicesChanged);
    return self->_bindAndListDevices(repository, generation, userId, std::move(token));
  };
}

QCoro::Task<DeviceSnapshot> AuthenticatedHomeFlow::_bindAndListDevices(
    std::shared_ptr<DeviceRepository> repository, int generation, std::optional<QString> userId,
    QString token) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  const QString installationId = co_await _deps.identity.readOrCreate();
  _requireSession(self, generation, userId, kDevicesChanged);
  const QString deviceName = thisDeviceName();
  co_await repository->bindCurrent(token, installationId, deviceName);
  _requireSession(self, generation, userId, kDevicesChanged);
  co_return co_await repository->list(token);
}

QCoro::Task<void> AuthenticatedHomeFlow::_removeDevice(std::shared_ptr<DeviceRepository> repository,
                                                       int generation,
                                                       std::optional<QString> userId,
                                                       BoundDevice device) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  _requireSession(self, generation, userId, kDevicesChanged);
  std::function<QCoro::Task<void>(QString)> remove = _deviceRemoval(repository, device.deviceId);
  if (!device.isCurrent) {
    co_await _withPaymentToken<void>(std::move(remove));
    co_return;
  }

  if (_state.isSigningOut) failState(kSigningOut);
  _state.isSigningOut = true;
  _redraw();
  // Nothing may reconnect behind the removal of this device.
  if (_controller) _controller->cancelAutoReconnect();
  std::exception_ptr failure;
  try {
    if (_quickConnectCompleter) {
      const Completer<void> running = *_quickConnectCompleter;
      co_await running.wait();
    }
    _requireSession(self, generation, userId, kDevicesChanged);
    const TunnelState reported = co_await _vpnPlatform->getTunnelState();
    _requireSession(self, generation, userId, kDevicesChanged);
    // Also after an error: whatever the runner still holds comes down before the sign-out.
    if (reported != TunnelState::idle) {
      co_await _vpnPlatform->disconnectTunnel();
      _requireSession(self, generation, userId, kDevicesChanged);
    }
    co_await _withPaymentToken<void>(std::move(remove));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && _isMounted()) {
    _state.isSigningOut = false;
    _redraw();
  }
  if (failure) std::rethrow_exception(failure);
  _requireSession(self, generation, userId, kDevicesChanged);
  co_await _deps.auth.clearConfirmedRevokedSession();
}

std::function<QCoro::Task<void>(QString)> AuthenticatedHomeFlow::_deviceRemoval(
    std::shared_ptr<DeviceRepository> repository, QString deviceId) {
  return [repository, deviceId](QString token) {
    return repository->remove(std::move(token), deviceId);
  };
}

// ---- vouchers and the free week ----

QCoro::Task<void> AuthenticatedHomeFlow::_handleApplyRedeemCode(QString code) {
  RedeemRepository* repository = &_deps.redeem;
  return _runRedeemAction(
      [repository, code](QString token) { return repository->applyCode(std::move(token), code); });
}

QCoro::Task<void> AuthenticatedHomeFlow::_handleClaimFreeWeek() {
  RedeemRepository* repository = &_deps.redeem;
  return _runRedeemAction(
      [repository](QString token) { return repository->claimFreeWeek(std::move(token)); });
}

QCoro::Task<void> AuthenticatedHomeFlow::_runRedeemAction(
    std::function<QCoro::Task<RedeemResult>(QString)> action) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  if (!_isSignedIn() || !_deps.auth.state().tokens) {
    _showRedeem();
    co_return;
  }
  if (_state.isRedeeming) co_return;
  _state.isRedeeming = true;
  _redraw();
  const QString token = _deps.auth.state().tokens->accessToken;
  try {
    const RedeemResult result = co_await action(token);
    if (!self || !_isMounted()) co_return;
    _applyRedeemResult(result);
    ignoringResult(_deps.auth.refreshSession());
    _showSnackBar(redeemMessage(result));
  } catch (const OperationCancelled&) {
    co_return;
  } catch (...) {
    // The server's refusals come in English; those the translation table holds show as their
    // keys in the Chinese interface, every other text as it came.
    if (self && _isMounted()) _showSnackBar(i18n::tr(_errorMessage(std::current_exception())));
  }
  if (!self || !_isMounted()) co_return;
  _state.isRedeeming = false;
  _redraw();
}

void AuthenticatedHomeFlow::_applyRedeemResult(const RedeemResult& result) {
  const std::optional<CurrentUser>& user = _deps.auth.state().user;
  // An answer without a usable expiry or plan keeps what the client already had.
  std::optional<QDateTime> expiresAt = result.expiresAt.toMSecsSinceEpoch() != 0
                                           ? std::optional<QDateTime>(result.expiresAt)
                                           : (user ? user->expiresAt : std::nullopt);
  std::optional<QString> planId = !result.planId.isEmpty() ? std::optional<QString>(result.planId)
                                                           : (user ? user->planId : std::nullopt);
  _deps.auth.applySubscriptionSnapshot(std::move(expiresAt), std::move(planId));
}

}  // namespace ferrowyn::ui

/*
 * Drives WindowsVpnPlatform against FakeRunner at the other end of the channel and
 * FakeSecureStore, which holds the two stored modes. A test queues the runner's answer first, runs
 * one platform call to its end with runTask, and then checks the result, the ChannelError or the
 * arguments that the runner recorded. Calls in the other direction, from the runner to the
 * platform, are judged by the reply they get. The last tests turn exceptions into user messages
 * and need neither runner nor store.
 */
#include "ui/features/vpn/platform/vpn_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/channel/vpn_channel_contract.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/storage/secure_store_error.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/vpn/domain/reality_config.h"
#include "ui/features/vpn/platform/channel_error.h"
#include "ui/features/vpn/platform/vpn_platform_errors.h"
#include "ui/features/vpn/tests/fake_runner.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeRunner;
using testing::FakeSecureStore;
using testing::RunnerAnswer;
using testing::runTask;
namespace method = vpn_channel::method;

// The flow is set on purpose: an empty one is left out of the JSON form, and the connect test
// expects its key.
RealityConfig profile() {
  return RealityConfig::fromJson({{"address", "exit.example.net"},
                                  {"port", 443},
                                  {"uuid", "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c"},
                                  {"flow", "xtls-rprx-vision"},
                                  {"sni", "www.example.com"},
                                  {"public_key", "PuBkEy"}});
}

// Runs the task and returns a copy of its ChannelError; other exceptions pass through. If nothing
// is thrown, the test is marked as failed and an empty error is returned, so that the caller can
// go on with its checks.
template <typename T>
ChannelError channelErrorOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const ChannelError& e) {
    return e;
  }
  ADD_FAILURE() << "no channel error";
  return ChannelError(QString(), std::nullopt);
}

// Lists the keys by index, in the map's own order, because the connect test compares the order
// too. Throws if the value is not a map.
std::vector<std::string> keysOf(const EncodableValue& value) {
  std::vector<std::string> keys;
  const auto& map = std::get<EncodableMap>(value);
  for (size_t i = 0; i < map.size(); ++i) keys.push_back(std::get<std::string>(map.key(i)));
  return keys;
}

// The platform is declared last and so destroyed first, while the runner and the store it was
// built with still exist.
class VpnPlatformTest : public ::testing::Test {
 protected:
  FakeRunner runner;
  FakeSecureStore store;
  std::unique_ptr<WindowsVpnPlatform> platform = createDefaultVpnPlatform(runner.appEnd(), store);
};

TEST_F(VpnPlatformTest, PrepareAnswersTheFirstPresentKeyAndOnlyTheBooleanTrueCounts) {
  // A null counts as absent, so the first case moves on to needs_permission. A false is present
  // and wins over a later true in the second case. The text "true" is not the boolean. An empty
  // map, no value and a bare true outside a map all mean that no permission was requested.
  const std::vector<std::pair<EncodableValue, bool>> cases = {
      {EncodableMap{{"requestedPermission", EncodableValue()}, {"needs_permission", true}}, true},
      {EncodableMap{{"requestedPermission", false}, {"needsPermission", true}}, false},
      {EncodableMap{{"requestedPermission", "true"}}, false},
      {EncodableMap{{"requested_permission", true}}, true},
      {EncodableMap{}, false},
      {EncodableValue(), false},
      {EncodableValue(true), false},
  };
  for (const auto& [answer, expected] : cases) {
    runner.queue(method::kPrepareVpn, RunnerAnswer::ok(answer));
    EXPECT_EQ(runTask(platform->prepareVpn()).requestedPermission, expected);
  }
  // One call to the runner for each prepareVpn, sent without arguments.
  EXPECT_EQ(runner.count(method::kPrepareVpn), static_cast<int>(cases.size()));
  EXPECT_TRUE(runner.calls().front().arguments.IsNull());
}

TEST_F(VpnPlatformTest, StateTextsMapExactlyAndAnythingElseIsAnInvalidState) {
  const std::vector<std::pair<const char*, TunnelState>> known = {
      {"idle", TunnelState::idle},
      {"connecting", TunnelState::connecting},
      {"connected", TunnelState::connected},
      {"disconnecting", TunnelState::disconnecting},
      {"error", TunnelState::error}};
  for (const auto& [text, state] : known) {
    runner.queue(method::kGetTunnelState, RunnerAnswer::ok(text));
    EXPECT_EQ(runTask(platform->getTunnelState()), state) << text;
  }
  // The text is neither trimmed nor matched without regard to case: " idle" leaves two spaces in
  // the message, one of them its own. requestingPermission is a TunnelState, yet the runner may
  // not answer it. Null and values that are not text have fixed wordings.
  const std::vector<std::pair<EncodableValue, QString>> unknown = {
      {EncodableValue("Connected"), "Unsupported tunnel state: Connected"},
      {EncodableValue("requestingPermission"), "Unsupported tunnel state: requestingPermission"},
      {EncodableValue(" idle"), "Unsupported tunnel state:  idle"},
      {EncodableValue(), "Unsupported tunnel state: null"},
      {EncodableValue(int32_t{2}), "Unsupported tunnel state: (not a text)"}};
  for (const auto& [answer, message] : unknown) {
    runner.queue(method::kGetTunnelState, RunnerAnswer::ok(answer));
    const ChannelError error = channelErrorOf(platform->getTunnelState());
    EXPECT_EQ(error.code(), "invalid_tunnel_state");
    EXPECT_EQ(error.message(), message);
  }
}

TEST_F(VpnPlatformTest, RunnerErrorsAndMissingHandlersReachTheCaller) {
  // Queued from the constants of the contract but compared with literals below, so a changed code
  // or text in the contract shows up here.
  runner.queue(method::kDisconnectTunnel,
               RunnerAnswer::fail(vpn_channel::kBusyCode, vpn_channel::kBusyMessage));
  const ChannelError busy = channelErrorOf(platform->disconnectTunnel());
  EXPECT_EQ(busy.code(), "vpn_busy");
  EXPECT_EQ(busy.message(), "A VPN operation is already in progress.");
  EXPECT_TRUE(busy.details().IsNull());

  runner.queue(method::kConnectReality,
               RunnerAnswer::fail("mihomo_start_failed", "mihomo exited.", "exit code 1"));
  const ChannelError engine = channelErrorOf(platform->connectTunnel(profile()));
  EXPECT_EQ(engine.code(), "mihomo_start_failed");
  // The details arrive unchanged, apart from the message.
  EXPECT_EQ(engine.details(), EncodableValue("exit code 1"));

  // A runner error without a message arrives without one.
  runner.queue(method::kConnectReality, RunnerAnswer::fail("mihomo_start_failed", ""));
  const ChannelError bare = channelErrorOf(platform->connectTunnel(profile()));
  EXPECT_EQ(bare.code(), "mihomo_start_failed");
  EXPECT_FALSE(bare.message().has_value());

  // A method the runner does not know throws here; it is not taken for an unhealthy tunnel.
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::notImplemented());
  EXPECT_THROW(runTask(platform->checkTunnelHealth()), ChannelNotImplementedError);
}

TEST_F(VpnPlatformTest, AnAbsentHealthAnswerIsUnhealthy) {
  // The call succeeds but carries no value, which must read as false, not as healthy.
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::ok());
  EXPECT_FALSE(runTask(platform->checkTunnelHealth()));
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::ok(true));
  EXPECT_TRUE(runTask(platform->checkTunnelHealth()));
}

TEST_F(VpnPlatformTest, TheConnectMapIsTheProfileThenBothModes) {
  // No answer is queued, so this relies on the fake letting an unscripted connect succeed.
  runTask(platform->connectTunnel(profile()));
  ASSERT_EQ(runner.count(method::kConnectReality), 1);
  const EncodableValue& arguments = runner.calls().back().arguments;
  // The first 13 keys are the profile in its JSON order, and the two modes come after them. There
  // is no video_routing key because this profile has none.
  EXPECT_EQ(keysOf(arguments),
            (std::vector<std::string>{"address", "port", "uuid", "flow", "encryption", "network",
                                      "security", "sni", "public_key", "short_id", "fingerprint",
                                      "remark", "share_link", "routing_mode", "capture_mode"}));
  const auto& map = std::get<EncodableMap>(arguments);
  EXPECT_EQ(*map.Find("port"), EncodableValue(int32_t{443}));
  // Nothing is stored in this fixture, so both modes are the defaults.
  EXPECT_EQ(*map.Find("routing_mode"), EncodableValue("smart"));
  EXPECT_EQ(*map.Find("capture_mode"), EncodableValue("systemProxy"));
}

TEST(VpnPlatformModesTest, StoredModesCountOnlyByTheirExactText) {
  struct Case {
    std::optional<QString> routing, capture;
    const char* sentRouting;
    const char* sentCapture;
  };
  // The two modes are judged separately: in the last case "global " has a trailing space and falls
  // back to smart, while tun is kept. A wrong letter case is also a fallback, not an error.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "smart", "systemProxy"},
      {"global", "tun", "global", "tun"},
      {"Global", "TUN", "smart", "systemProxy"},
      {"smart", "systemproxy", "smart", "systemProxy"},
      {"global ", "tun", "smart", "tun"},
  };
  for (const Case& c : cases) {
    // Everything is new for each case, since a platform loads the stored modes only once.
    FakeRunner runner;
    FakeSecureStore store;
    // Without a value the key stays missing, which is not the same as storing an empty text.
    if (c.routing) store.values()[kRoutingModeStoreKey] = *c.routing;
    if (c.capture) store.values()[kCaptureModeStoreKey] = *c.capture;
    WindowsVpnPlatform platform(runner.appEnd(), store);
    // There is no loadPreferences call before this, so connectTunnel has to load the modes itself
    // before it sends them.
    runTask(platform.connectTunnel(profile()));
    const auto& map = std::get<EncodableMap>(runner.calls().back().arguments);
    EXPECT_EQ(*map.Find("routing_mode"), EncodableValue(c.sentRouting));
    EXPECT_EQ(*map.Find("capture_mode"), EncodableValue(c.sentCapture));
  }
}

TEST(VpnPlatformModesTest, AFailedReadLeavesTheDefaultsAndTheLoadNeverFails) {
  FakeRunner runner;
  FakeSecureStore store;
  store.values()[kRoutingModeStoreKey] = "global";
  store.values()[kCaptureModeStoreKey] = "tun";
  // Only the capture mode fails to read, yet the routing mode below is smart and not the stored
  // global: one failed read discards both values.
  store.failReads(kCaptureModeStoreKey);
  WindowsVpnPlatform platform(runner.appEnd(), store);
  // runTask would pass on an exception, so returning normally proves that the load swallowed the
  // failure.
  runTask(platform.loadPreferences());
  EXPECT_EQ(platform.routingMode(), MihomoRoutingMode::smart);
  EXPECT_EQ(platform.captureMode(), WindowsCaptureMode::systemProxy);
  // The one load is kept: healing the store changes nothing.
  store.heal();
  runTask(platform.loadPreferences());
  EXPECT_EQ(platform.captureMode(), WindowsCaptureMode::systemProxy);
}

TEST_F(VpnPlatformTest, ModesChangeOnlyWhileTheRunnerHasNoConnection) {
  runner.reportState("connected");
  const ChannelError refused = channelErrorOf(platform->setCaptureMode(WindowsCaptureMode::tun));
  EXPECT_EQ(refused.code(), "disconnect_required");
  EXPECT_EQ(refused.message(), QStringLiteral("请先断开当前连接。"));
  // The refusal comes before any change: nothing is written to the store, and the mode in memory
  // stays as it was.
  EXPECT_FALSE(store.contains(kCaptureModeStoreKey));
  EXPECT_EQ(platform->captureMode(), WindowsCaptureMode::systemProxy);

  runner.reportState("connecting");
  EXPECT_EQ(channelErrorOf(platform->setRoutingMode(MihomoRoutingMode::global)).code(),
            "disconnect_required");

  // The error state counts as not connected, so the change goes through, while connecting was
  // refused above.
  runner.reportState("error");
  runTask(platform->setRoutingMode(MihomoRoutingMode::global));
  EXPECT_EQ(store.value(kRoutingModeStoreKey), "global");
  EXPECT_EQ(platform->routingMode(), MihomoRoutingMode::global);

  runner.reportState("idle");
  // The store error reaches the caller and the old mode stays in memory. The store must therefore
  // be written before the member changes, or the two would disagree.
  store.failWrites(kCaptureModeStoreKey);
  EXPECT_THROW(runTask(platform->setCaptureMode(WindowsCaptureMode::tun)), SecureStoreError);
  EXPECT_EQ(platform->captureMode(), WindowsCaptureMode::systemProxy);

  // The change asks the runner for its state first. If that fails, the runner's error is passed on
  // and the mode is not stored.
  runner.queue(method::kGetTunnelState, RunnerAnswer::fail("x", "state failed"));
  // Writes work again from here, so the empty store below can only come from the failed state
  // query, not from a failing write.
  store.heal();
  EXPECT_EQ(channelErrorOf(platform->setCaptureMode(WindowsCaptureMode::tun)).code(), "x");
  EXPECT_FALSE(store.contains(kCaptureModeStoreKey));

  // The queued failure is used up, so the runner answers idle again and the same change succeeds.
  runTask(platform->setCaptureMode(WindowsCaptureMode::tun));
  EXPECT_EQ(store.value(kCaptureModeStoreKey), "tun");
  // The next connect sends both new modes, including the routing mode that was set several steps
  // earlier.
  runTask(platform->connectTunnel(profile()));
  const auto& map = std::get<EncodableMap>(runner.calls().back().arguments);
  EXPECT_EQ(*map.Find("routing_mode"), EncodableValue("global"));
  EXPECT_EQ(*map.Find("capture_mode"), EncodableValue("tun"));
}

// The pointer is a parameter and so is copied into the coroutine's frame. A coroutine lambda with
// captures would read them from the lambda object, which may be gone by the time it resumes.
QCoro::Task<void> noteTrayConnect(int* count) {
  ++*count;
  co_return;
}

TEST_F(VpnPlatformTest, TheRunnersCallsAreAnsweredUntilTheHandlerIsRemoved) {
  int trayConnects = 0;
  int stops = 0;
  // Both handlers hold references to locals of this test, while the platform belongs to the
  // fixture and outlives them, so they are removed again below.
  platform->setTrayConnectHandler([&trayConnects] { return noteTrayConnect(&trayConnects); });
  platform->onTunnelStopped = [&stops] { ++stops; };

  // Each reply starts as none and is filled in once the event loop runs, hence the pumping before
  // the checks.
  const auto tray = runner.call(method::kTrayConnect);
  const auto stopped = runner.call(method::kTunnelStopped);
  const auto other = runner.call("somethingElse");
  ASSERT_TRUE(testing::pumpUntil([&] {
    return *tray != FakeRunner::Reply::none && *stopped != FakeRunner::Reply::none &&
           *other != FakeRunner::Reply::none;
  }));
  EXPECT_EQ(*tray, FakeRunner::Reply::success);
  EXPECT_EQ(*stopped, FakeRunner::Reply::success);
  // A method the platform does not know is still answered with success, unlike a known one whose
  // handler was removed.
  EXPECT_EQ(*other, FakeRunner::Reply::success);
  EXPECT_EQ(trayConnects, 1);
  EXPECT_EQ(stops, 1);

  platform->setTrayConnectHandler(nullptr);
  platform->onTunnelStopped = nullptr;
  const auto trayAfter = runner.call(method::kTrayConnect);
  const auto stoppedAfter = runner.call(method::kTunnelStopped);
  ASSERT_TRUE(testing::pumpUntil([&] {
    return *trayAfter != FakeRunner::Reply::none && *stoppedAfter != FakeRunner::Reply::none;
  }));
  // Without a handler the runner gets notImplemented, so it can tell that nobody acted on its
  // call. The counters stay at 1.
  EXPECT_EQ(*trayAfter, FakeRunner::Reply::notImplemented);
  EXPECT_EQ(*stoppedAfter, FakeRunner::Reply::notImplemented);
  EXPECT_EQ(trayConnects, 1);
  EXPECT_EQ(stops, 1);
}

TEST(VpnPlatformErrorsTest, ChannelErrorMessagesFromMessageAndDetails) {
  const QString fallback = "Unable to connect to the VPN tunnel.";
  struct Case {
    std::optional<QString> message;
    EncodableValue details;
    QString expected;
  };
  // Message and details are trimmed first and then joined by a line break: "Engine failed." and "
  // exit code 3 " give two lines. Details that repeat the message after trimming are dropped, and
  // so are details that are not text. If only one part is left, it stands alone; if none is left,
  // the fallback is used.
  const std::vector<Case> cases = {
      {QString("  Engine failed.  "), EncodableValue("   "), "Engine failed."},
      {QString("Engine failed."), EncodableValue(" exit code 3 "), "Engine failed.\nexit code 3"},
      {QString("Same."), EncodableValue("Same. "), "Same."},
      {std::nullopt, EncodableValue(), fallback},
      {std::nullopt, EncodableValue("only details"), "only details"},
      {QString("Engine failed."), EncodableValue(int32_t{5}), "Engine failed."},
      {QString(""), EncodableValue(), fallback},
      {QString(" \n "), EncodableValue(" exit code 3 "), "exit code 3"},
  };
  for (const Case& c : cases) {
    const ChannelError error("code", c.message, c.details);
    EXPECT_EQ(_platformErrorMessage(error, fallback), c.expected);
  }
}

TEST(VpnPlatformErrorsTest, ConversionKeepsAppExceptionsAndTheCause) {
  const QString fallback = "Unable to connect to the VPN tunnel.";
  const AppException own(AppExceptionType::api, "Denied.", 403);
  // An exception that already is an AppException keeps its type and status code and does not get
  // the fallback's generic form.
  const AppException kept = vpnAppException(std::make_exception_ptr(own), fallback);
  EXPECT_EQ(kept.type(), AppExceptionType::api);
  EXPECT_EQ(kept.statusCode(), 403);

  const AppException channel = vpnAppException(
      std::make_exception_ptr(ChannelError("vpn_busy", QString("Busy."), EncodableValue())),
      fallback);
  EXPECT_EQ(channel.type(), AppExceptionType::unexpected);
  EXPECT_EQ(channel.message(), "Busy.");
  EXPECT_FALSE(channel.statusCode().has_value());
  try {
    // The channel code is not part of the AppException, so it is read from the cause. A cause of
    // another type would escape this catch and fail the test.
    std::rethrow_exception(channel.cause());
  } catch (const ChannelError& cause) {
    EXPECT_EQ(cause.code(), "vpn_busy");
  }

  // The text of a FormatError is used as the message, in contrast to the runtime_error below,
  // whose "boom" is replaced by the fallback and survives only in the cause.
  const AppException format =
      vpnAppException(std::make_exception_ptr(FormatError("Missing peer id payload.")), fallback);
  EXPECT_EQ(format.message(), "Missing peer id payload.");
  EXPECT_NE(format.cause(), nullptr);

  const AppException other =
      vpnAppException(std::make_exception_ptr(std::runtime_error("boom")), fallback);
  EXPECT_EQ(other.type(), AppExceptionType::unexpected);
  EXPECT_EQ(other.message(), fallback);
  EXPECT_NE(other.cause(), nullptr);
}

}  // namespace
}  // namespace ferrowyn::ui

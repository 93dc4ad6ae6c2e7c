/*
 * Exercises two method channels that face each other over an in-process pair of messengers, mostly
 * with the app end calling and the platform end handling. A call is encoded and queued, RunPending
 * delivers it to the handler, and the answer travels back as an envelope that fills an Outcome
 * through Record. Answers are therefore checked after the queue has run, except where no handler
 * is registered and the answer comes at once. The last two tests give the pair a poster of their
 * own, so deliveries can be run one by one or held past the pair's lifetime.
 */
#include "native/channel/method_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/channel/in_process_messenger_pair.h"
#include "native/channel/method_result_functions.h"
#include "native/channel/standard_method_codec.h"
#include "native/channel/tests/method_outcome.h"

namespace ferrowyn {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kChannel = "vpn_client/windows_vpn";

using testing_support::Outcome;
using testing_support::Record;

class MethodChannelTest : public ::testing::Test {
 protected:
  // Must be declared before the channels: they are built from pointers to its ends, and reverse
  // destruction order then removes them first.
  InProcessMessengerPair pair_;
  MethodChannel platform_{&pair_.platform_end(), kChannel};
  MethodChannel app_{&pair_.app_end(), kChannel};
};

TEST_F(MethodChannelTest, CallCrossesAsBytesAndReplyComesBack) {
  Bytes received;
  // Setting the handler on the messenger itself goes beneath platform_, so the test sees the
  // undecoded bytes and has to encode the reply envelope itself.
  pair_.platform_end().SetMessageHandler(kChannel, [&](const Bytes& message, BinaryReply reply) {
    received = message;
    reply(StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue("idle")));
  });
  Outcome outcome;
  app_.InvokeMethod("getTunnelState", EncodableValue(), Record(outcome));

  EXPECT_TRUE(received.empty());  // nothing runs inside InvokeMethod
  pair_.RunPending();
  EXPECT_EQ(received, StandardMethodCodec::EncodeMethodCall(MethodCall{"getTunnelState", {}}));
  EXPECT_EQ(outcome.kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(outcome.value, EncodableValue("idle"));
}

TEST_F(MethodChannelTest, HandlerRepliesReachTheCaller) {
  platform_.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method_name == "prepareVpn") {
      result->Success(EncodableValue(EncodableMap{{"requestedPermission", false}}));
    } else if (call.method_name == "connectReality") {
      // std::get throws if the argument is not a string. The call below passes "port", so the
      // message becomes "bad port".
      result->Error("invalid_profile", "bad " + std::get<std::string>(call.arguments),
                    EncodableValue(""));
    } else {
      result->NotImplemented();
    }
  });
  Outcome success, error, not_implemented;
  app_.InvokeMethod("prepareVpn", EncodableValue(), Record(success));
  app_.InvokeMethod("connectReality", EncodableValue("port"), Record(error));
  // The capital P matters: the handler compares names exactly, so this call falls through to
  // NotImplemented instead of reaching the "prepareVpn" branch.
  app_.InvokeMethod("PrepareVpn", EncodableValue(), Record(not_implemented));
  pair_.RunPending();

  EXPECT_EQ(success.kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(success.value, EncodableValue(EncodableMap{{"requestedPermission", false}}));
  EXPECT_EQ(error.kind, Outcome::Kind::kError);
  EXPECT_EQ(error.code, "invalid_profile");
  EXPECT_EQ(error.message, "bad port");
  EXPECT_EQ(error.details, EncodableValue(""));
  EXPECT_EQ(not_implemented.kind, Outcome::Kind::kNotImplemented);
}

TEST_F(MethodChannelTest, PlatformEndCallsTheApp) {
  std::vector<std::string> seen;
  app_.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    seen.push_back(call.method_name);
    result->Success();
  });
  // No result is passed, so the handler's Success has no receiver here. Both calls are queued
  // before either runs, which lets the test check that they arrive in sending order.
  platform_.InvokeMethod("trayConnect");
  platform_.InvokeMethod("tunnelStopped");
  pair_.RunPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"trayConnect", "tunnelStopped"}));
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerAnswersNotImplementedAtOnce) {
  Outcome outcome;
  app_.InvokeMethod("prepareVpn", EncodableValue(), Record(outcome));
  // Checked before RunPending on purpose: with no handler on the channel the answer is given
  // inside InvokeMethod, and nothing is left in the queue.
  EXPECT_EQ(outcome.kind, Outcome::Kind::kNotImplemented);
  EXPECT_EQ(pair_.RunPending(), 0u);

  // Handlers are found by channel name. platform_ now handles kChannel, yet a call under another
  // name on the same messenger still finds nobody.
  MethodChannel other(&pair_.app_end(), "vpn_client/vpn");
  platform_.SetMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });
  Outcome elsewhere;
  other.InvokeMethod("getTunnelRecoveryRequired", EncodableValue(), Record(elsewhere));
  EXPECT_EQ(elsewhere.kind, Outcome::Kind::kNotImplemented);
}

TEST_F(MethodChannelTest, OnlyTheFirstAnswerTakesEffect) {
  // Lives outside the handler so that a call can be answered after the handler has returned.
  std::unique_ptr<MethodResult> kept;
  platform_.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method_name == "twice") {
      result->Success(EncodableValue(1));
      result->Error("late", "ignored");
      result->NotImplemented();
    } else if (call.method_name == "dropped") {
      // Destroyed unanswered: nothing is sent.
    } else {
      kept = std::move(result);
    }
  });
  // Record holds only a non-owning pointer to each of these, so they have to stay alive until the
  // last reply has been run.
  Outcome twice, dropped, later;
  app_.InvokeMethod("twice", EncodableValue(), Record(twice));
  app_.InvokeMethod("dropped", EncodableValue(), Record(dropped));
  app_.InvokeMethod("later", EncodableValue(), Record(later));
  pair_.RunPending();
  EXPECT_EQ(twice.answers, 1);
  EXPECT_EQ(twice.value, EncodableValue(1));
  EXPECT_EQ(dropped.answers, 0);
  EXPECT_EQ(later.answers, 0);

  ASSERT_TRUE(kept);
  // Called with no details argument, which the caller later sees as a null value.
  kept->Error("vpn_busy", "A VPN operation is already in progress.");
  EXPECT_TRUE(kept->answered());
  EXPECT_EQ(later.answers, 0);  // the reply is posted, not delivered inside Error
  pair_.RunPending();
  EXPECT_EQ(later.kind, Outcome::Kind::kError);
  EXPECT_EQ(later.code, "vpn_busy");
  EXPECT_TRUE(later.details.IsNull());
}

TEST_F(MethodChannelTest, RawReplyIsDeliveredOnce) {
  // Works below MethodResult, whose own guard against second answers would hide what happens when
  // the raw reply is called twice.
  pair_.platform_end().SetMessageHandler(kChannel, [](const Bytes&, BinaryReply reply) {
    reply(StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue(1)));
    reply(StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue(2)));
  });
  Outcome outcome;
  app_.InvokeMethod("m", EncodableValue(), Record(outcome));
  pair_.RunPending();
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_EQ(outcome.value, EncodableValue(1));
}

TEST_F(MethodChannelTest, MalformedBytesBecomeDecodeErrors) {
  pair_.platform_end().SetMessageHandler(kChannel, [](const Bytes&, BinaryReply reply) {
    // 0x00 opens a success envelope, so 0x63 is read as the type byte of its value. That is 99 in
    // decimal, the number the error message quotes.
    reply(Bytes{0x00, 0x63});
  });
  Outcome outcome;
  app_.InvokeMethod("m", EncodableValue(), Record(outcome));
  pair_.RunPending();
  EXPECT_EQ(outcome.kind, Outcome::Kind::kError);
  EXPECT_EQ(outcome.code, MethodChannel::kDecodeErrorCode);
  EXPECT_NE(outcome.message.find("unknown type byte 99"), std::string::npos) << outcome.message;

  // A garbled call never reaches the handler; the sender hears why.
  bool handled = false;
  // Takes the place of the raw handler set above, since both are registered for the same channel
  // name on the same end.
  platform_.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    handled = true;
    result->Success();
  });
  // The optional tells a reply that never came from one that came with no bytes.
  std::optional<Bytes> reply;
  // 0x07 announces a string and 0x09 a length of nine, but a single byte follows, so the method
  // name cannot be read.
  pair_.app_end().Send(kChannel, Bytes{0x07, 0x09, 'x'},
                       [&](const Bytes& bytes) { reply = bytes; });
  pair_.RunPending();
  EXPECT_FALSE(handled);
  ASSERT_TRUE(reply.has_value());
  // The reply is itself a well-formed error envelope, although the call it answers was not
  // readable.
  DecodeResult<MethodEnvelope> envelope = StandardMethodCodec::DecodeEnvelope(*reply);
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_EQ(envelope.value().error_code, MethodChannel::kDecodeErrorCode);
}

TEST_F(MethodChannelTest, CallsAfterTheHandlingChannelIsGoneAreNotImplemented) {
  auto handling = std::make_unique<MethodChannel>(&pair_.platform_end(), kChannel);
  int calls = 0;
  handling->SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    ++calls;
    result->Success();
  });
  Outcome outcome;
  app_.InvokeMethod("m", EncodableValue(), Record(outcome));
  // The call is already queued at this point. Delivery has to notice that the handler has gone,
  // not run the one that was registered when the call was sent.
  handling.reset();
  pair_.RunPending();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(outcome.kind, Outcome::Kind::kNotImplemented);
}

TEST(InProcessMessengerPairTest, RepliesArriveOnlyWhenThePosterRunsThem) {
  std::vector<std::function<void()>> tasks;
  // With a poster given, deliveries go to it and not to the pair's own queue, which is why
  // RunPending below finds nothing to run.
  InProcessMessengerPair pair(
      [&](std::function<void()> task) { tasks.push_back(std::move(task)); });
  MethodChannel platform(&pair.platform_end(), kChannel);
  MethodChannel app(&pair.app_end(), kChannel);
  int handled = 0;
  platform.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    ++handled;
    result->Success(EncodableValue(true));
  });
  Outcome outcome;
  app.InvokeMethod("checkTunnelHealth", EncodableValue(), Record(outcome));
  EXPECT_EQ(pair.RunPending(), 0u);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(handled, 0);

  // The task is moved out and the vector cleared before it runs, because running it posts the
  // reply into the same vector. Otherwise push_back could move the storage under the running task,
  // and the size check below would count both.
  auto delivery = std::move(tasks[0]);
  tasks.clear();
  delivery();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(outcome.answers, 0);
  ASSERT_EQ(tasks.size(), 1u);

  auto reply = std::move(tasks[0]);
  tasks.clear();
  reply();
  EXPECT_EQ(outcome.kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(outcome.value, EncodableValue(true));
}

TEST(InProcessMessengerPairTest, TasksOutlivingThePairDoNothing) {
  // These two are declared outside the inner scope because the posted task is run after the pair
  // and the channel have been destroyed.
  std::vector<std::function<void()>> tasks;
  Outcome outcome;
  {
    InProcessMessengerPair pair(
        [&](std::function<void()> task) { tasks.push_back(std::move(task)); });
    pair.platform_end().SetMessageHandler(kChannel, [](const Bytes&, BinaryReply reply) {
      reply(StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue()));
    });
    MethodChannel app(&pair.app_end(), kChannel);
    app.InvokeMethod("m", EncodableValue(), Record(outcome));
  }
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  // The handler would have replied, and the reply would have been posted as a second task. A size
  // still at one shows that the handler did not run.
  EXPECT_EQ(tasks.size(), 1u);
  EXPECT_EQ(outcome.answers, 0);
}

}  // namespace
}  // namespace ferrowyn

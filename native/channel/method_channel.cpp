/*
 * Turns method calls into channel messages and replies back into answers. InvokeMethod encodes a
 * call, sends it and keeps the caller's result inside the reply callback, where DeliverReply later
 * decodes the envelope into one of three answers. On the receiving end the installed lambda
 * decodes the call and gives the handler a ReplyMethodResult, which encodes the answer as the
 * reply. The channel owns the handler and the lambda refers to it only weakly, so the handler's
 * life ends with the channel.
 */
#include "native/channel/method_channel.h"

#include <utility>
#include <vector>

#include "native/channel/standard_method_codec.h"

namespace ferrowyn {
namespace {

// Sends a handler's answer back over the messenger as an envelope (not implemented: empty bytes).
class ReplyMethodResult final : public MethodResult {
 public:
  explicit ReplyMethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

 protected:
  void SuccessInternal(const EncodableValue& value) override {
    reply_(StandardMethodCodec::EncodeSuccessEnvelope(value));
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue& details) override {
    reply_(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
  void NotImplementedInternal() override { reply_({}); }

 private:
  BinaryReply reply_;
};

void DeliverReply(const std::vector<uint8_t>& reply, MethodResult& result) {
  if (reply.empty()) {
    result.NotImplemented();
    return;
  }
  DecodeResult<MethodEnvelope> envelope = StandardMethodCodec::DecodeEnvelope(reply);
  if (!envelope) {
    result.Error(MethodChannel::kDecodeErrorCode, "cannot decode the reply: " + envelope.error());
  } else if (envelope.value().IsSuccess()) {
    result.Success(envelope.value().value);
  } else {
    const MethodEnvelope& error = envelope.value();
    result.Error(error.error_code, error.error_message, error.error_details);
  }
}

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

// Nothing is unregistered here: releasing handler_ makes the lambda's weak pointer expire, and
// that is what turns later calls away.
MethodChannel::~MethodChannel() = default;

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    handler_.reset();
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  handler_ = std::make_shared<MethodCallHandler>(std::move(handler));
  std::weak_ptr<MethodCallHandler> weak = handler_;
  messenger_->SetMessageHandler(
      name_, [weak](const std::vector<uint8_t>& message, BinaryReply reply) {
        auto result = std::make_unique<ReplyMethodResult>(std::move(reply));
        // The locked pointer keeps the handler alive until this call returns, even if the handler
        // replaces itself or destroys the channel meanwhile.
        std::shared_ptr<MethodCallHandler> call_handler = weak.lock();
        if (!call_handler) {
          result->NotImplemented();
          return;
        }
        DecodeResult<MethodCall> call = StandardMethodCodec::DecodeMethodCall(message);
        if (!call) {
          result->Error(kDecodeErrorCode, "cannot decode the method call: " + call.error());
          return;
        }
        (*call_handler)(call.value(), std::move(result));
      });
}

void MethodChannel::InvokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::unique_ptr<MethodResult> result) {
  std::vector<uint8_t> message =
      StandardMethodCodec::EncodeMethodCall(MethodCall{method, arguments});
  BinaryReply reply;
  if (result) {
    // A std::function target must be copyable, which a lambda holding a unique_ptr is not, so
    // ownership moves to a shared_ptr.
    std::shared_ptr<MethodResult> owned = std::move(result);
    reply = [owned](const std::vector<uint8_t>& bytes) { DeliverReply(bytes, *owned); };
  }
  messenger_->Send(name_, std::move(message), std::move(reply));
}

}  // namespace ferrowyn

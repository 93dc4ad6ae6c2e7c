#pragma once

#include <functional>
#include <memory>
#include <string>

#include "native/channel/binary_messenger.h"
#include "native/channel/encodable_value.h"
#include "native/channel/method_call.h"
#include "native/channel/method_result.h"

namespace ferrowyn {

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A named method channel on one messenger end, with the standard method codec. Either end of a
// link can handle calls and invoke methods.
class MethodChannel {
 public:
  // The error code a caller receives when the bytes of a call or a reply cannot be decoded.
  static constexpr const char* kDecodeErrorCode = "decode_error";

  // The messenger must outlive the channel.
  MethodChannel(BinaryMessenger* messenger, std::string name);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // Installs the handler for calls arriving on this channel; an empty handler removes it. The
  // handler lives no longer than the channel: calls arriving after the channel is destroyed are
  // answered not implemented, so a handler may safely refer to the channel's owner.
  void SetMethodCallHandler(MethodCallHandler handler);

  // Calls method on the other end. result (optional) receives the answer: an empty reply is not
  // implemented, undecodable reply bytes are the error kDecodeErrorCode.
  void InvokeMethod(const std::string& method, const EncodableValue& arguments = EncodableValue(),
                    std::unique_ptr<MethodResult> result = nullptr);

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  std::shared_ptr<MethodCallHandler> handler_;
};

}  // namespace ferrowyn

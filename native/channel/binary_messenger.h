#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ferrowyn {

// Answers one message. An empty reply means the receiver has no answer (for a method channel:
// not implemented).
using BinaryReply = std::function<void(const std::vector<uint8_t>& reply)>;

// Receives one message for a channel. It must call reply exactly once, now or later; calls after
// the first are ignored, and a reply dropped without being called answers nothing.
using BinaryMessageHandler =
    std::function<void(const std::vector<uint8_t>& message, BinaryReply reply)>;

// One end of a byte-message link with named channels. The other end's handler for the channel
// receives each message sent here.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends message on channel; reply (which may be empty) receives the answer. A channel without a
  // handler on the other end is answered with an empty reply before Send returns.
  virtual void Send(const std::string& channel, std::vector<uint8_t> message,
                    BinaryReply reply) = 0;
  // Installs the handler for messages arriving on channel; an empty handler removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace ferrowyn

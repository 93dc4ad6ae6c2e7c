/*
 * Collects a client's bytes in one buffer and serves them from its front. Fill appends one
 * received chunk, and ReadExact and ReadHead repeat it until they have what they need. Bytes
 * beyond that stay for the next call, or for TakeBuffered at the end.
 */
#include "tools/mihomo-standin/client_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "tools/mihomo-standin/socket_io.h"

namespace ferrowyn::standin {
namespace {

// A client that sends nothing for this long is dropped.
constexpr int kClientIdleTimeoutMs = 30'000;

}  // namespace

bool ClientReader::Fill() {
  std::array<char, 4096> chunk{};
  for (;;) {
    if (WaitFor(fd_, POLLIN, stop_fd_, kClientIdleTimeoutMs) != WaitResult::kReady) {
      return false;
    }
    const ssize_t received = ::recv(fd_, chunk.data(), chunk.size(), 0);
    // An interrupted recv returns to the wait, with a fresh idle timeout, instead of dropping the
    // client.
    if (received < 0 && errno == EINTR) {
      continue;
    }
    if (received <= 0) {
      return false;
    }
    buffer_.append(chunk.data(), static_cast<size_t>(received));
    return true;
  }
}

std::optional<std::string> ClientReader::ReadExact(size_t count) {
  while (buffer_.size() < count) {
    if (!Fill()) {
      return std::nullopt;
    }
  }
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return bytes;
}

std::optional<std::string> ClientReader::ReadHead(size_t limit) {
  for (;;) {
    const size_t end = buffer_.find("\r\n\r\n");
    // The limit includes the four terminator bytes: with a limit of 100, a terminator found at 96
    // passes and one at 97 is refused.
    if (end != std::string::npos && end + 4 <= limit) {
      std::string head = buffer_.substr(0, end + 4);
      buffer_.erase(0, end + 4);
      return head;
    }
    if (buffer_.size() >= limit || !Fill()) {
      return std::nullopt;
    }
  }
}

std::optional<char> ClientReader::Peek() {
  if (buffer_.empty() && !Fill()) {
    return std::nullopt;
  }
  return buffer_.front();
}

std::string ClientReader::TakeBuffered() {
  std::string bytes;
  bytes.swap(buffer_);
  return bytes;
}

}  // namespace ferrowyn::standin

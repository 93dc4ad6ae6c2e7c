#include "tools/mihomo-standin/http_proxy.h"

#include <strings.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mihomo-standin/socket_io.h"

namespace ferrowyn::standin {
namespace {

constexpr size_t kMaxHeadBytes = 16384;
constexpr uint16_t kDefaultHttpPort = 80;

struct Destination {
  std::string host;
  uint16_t port = 0;
};

std::optional<uint16_t> ParsePort(std::string_view text) {
  // Five digits at most keep the sum within 99999, so it cannot overflow; 70000 gets through the
  // loop and fails the range check below.
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// "host", "host:port", "[v6]" or "[v6]:port".
std::optional<Destination> ParseAuthority(std::string_view authority,
                                          std::optional<uint16_t> default_port) {
  Destination destination;
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    // For [::1]:8080 close is 4, so the host becomes ::1 without brackets and rest is :8080.
    destination.host = std::string(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return std::nullopt;
      }
      port_text = rest.substr(1);
    }
  } else {
    const size_t colon = authority.rfind(':');
    destination.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
    }
  }
  if (destination.host.empty()) {
    return std::nullopt;
  }
  // An empty port, as in "host" or "host:", takes the default; CONNECT passes none and is refused
  // here.
  if (port_text.empty() && !default_port) {
    return std::nullopt;
  }
  const std::optional<uint16_t> port = port_text.empty() ? default_port : ParsePort(port_text);
  if (!port) {
    return std::nullopt;
  }
  destination.port = *port;
  return destination;
}

// The views point into the storage behind head, so that string must outlive the result.
std::vector<std::string_view> SplitLines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const size_t end = head.find("\r\n");
    if (end == 0) {
      break;  // the blank line that ends the head
    }
    lines.push_back(head.substr(0, end));
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
  }
  return lines;
}

bool IsHopByHopHeader(std::string_view line) {
  const size_t colon = line.find(':');
  // Copied because strcasecmp needs a terminating NUL, which a view into the head lacks.
  const std::string name(line.substr(0, colon));
  for (const char* hop : {"Proxy-Connection", "Proxy-Authorization", "Connection", "Keep-Alive"}) {
    if (::strcasecmp(name.c_str(), hop) == 0) {
      return true;
    }
  }
  return false;
}

void Answer(int client_fd, std::string_view status, int stop_fd) {
  SendAll(client_fd,
          "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
          stop_fd);
}

// On failure the client has already been answered here, so callers just return; a stop sends
// nothing.
ConnectResult Open(const Destination& destination, int client_fd, int stop_fd) {
  ConnectResult remote = ConnectTcp(destination.host, destination.port, stop_fd);
  if (remote.error == ConnectError::kTimedOut) {
    Answer(client_fd, "504 Gateway Timeout", stop_fd);
  } else if (remote.error != ConnectError::kNone && remote.error != ConnectError::kStopped) {
    Answer(client_fd, "502 Bad Gateway", stop_fd);
  }
  return remote;
}

}  // namespace

void ServeHttpProxy(ClientReader& reader, int client_fd, int stop_fd) {
  const std::optional<std::string> head = reader.ReadHead(kMaxHeadBytes);
  if (!head) {
    return;
  }
  const std::vector<std::string_view> lines = SplitLines(*head);
  const std::string_view request_line = lines.empty() ? std::string_view() : lines.front();
  const size_t first_space = request_line.find(' ');
  const size_t last_space = request_line.rfind(' ');
  if (first_space == std::string_view::npos || first_space == last_space) {
    Answer(client_fd, "400 Bad Request", stop_fd);
    return;
  }
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target =
      request_line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = request_line.substr(last_space + 1);

  if (method == "CONNECT") {
    const std::optional<Destination> destination = ParseAuthority(target, std::nullopt);
    if (!destination) {
      Answer(client_fd, "400 Bad Request", stop_fd);
      return;
    }
    // The 200 must go out before any tunnel bytes, and data the client sent early goes to the
    // origin ahead of what Relay reads.
    ConnectResult remote = Open(*destination, client_fd, stop_fd);
    if (remote.error != ConnectError::kNone ||
        !SendAll(client_fd, "HTTP/1.1 200 Connection established\r\n\r\n", stop_fd) ||
        !SendAll(remote.fd.get(), reader.TakeBuffered(), stop_fd)) {
      return;
    }
    Relay(client_fd, remote.fd.get(), stop_fd);
    return;
  }

  constexpr std::string_view kScheme = "http://";
  if (target.substr(0, kScheme.size()) != kScheme) {
    Answer(client_fd, "400 Bad Request", stop_fd);
    return;
  }
  const std::string_view rest = target.substr(kScheme.size());
  // From a.example:8080/x?q=1 path_start is 14: the authority is a.example:8080 and the path
  // /x?q=1.
  const size_t path_start = rest.find('/');
  const std::optional<Destination> destination =
      ParseAuthority(rest.substr(0, path_start), kDefaultHttpPort);
  if (!destination) {
    Answer(client_fd, "400 Bad Request", stop_fd);
    return;
  }
  const std::string_view path =
      path_start == std::string_view::npos ? std::string_view("/") : rest.substr(path_start);

  // One request per connection: the origin closes after answering, so the next request of
  // the client comes through a new proxy connection and is rewritten the same way.
  std::string forwarded = std::string(method) + " " + std::string(path) + " " +
                          std::string(version) + "\r\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!IsHopByHopHeader(lines[i])) {
      forwarded.append(lines[i]).append("\r\n");
    }
  }
  // Replaces the client's own Connection header, dropped above, and ends the head; body bytes
  // already buffered follow it, and Relay carries the rest.
  forwarded.append("Connection: close\r\n\r\n");
  forwarded.append(reader.TakeBuffered());

  ConnectResult remote = Open(*destination, client_fd, stop_fd);
  if (remote.error != ConnectError::kNone || !SendAll(remote.fd.get(), forwarded, stop_fd)) {
    return;
  }
  Relay(client_fd, remote.fd.get(), stop_fd);
}

}  // namespace ferrowyn::standin

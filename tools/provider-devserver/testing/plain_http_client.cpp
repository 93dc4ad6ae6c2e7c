/*
 * Sends one HTTP/1.1 request to a port on the loopback address and collects the whole answer in
 * memory. SendHttpRequest opens a non-blocking socket, then connects, sends and receives, waiting
 * in WaitFor before each step that could block. One deadline, fixed at the start, covers all of
 * these steps together, so a slow connect leaves less time for the answer. The bytes are parsed by
 * ParseReply only after the peer has closed the connection. Failures come back as text in the
 * error field, with status left at 0.
 */
#include "tools/provider-devserver/testing/plain_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace ferrowyn::devserver_testing {
namespace {

// Owns the descriptor and closes it on every return path of SendHttpRequest. Copying is deleted
// because two owners would close the same descriptor twice.
class SocketHandle {
 public:
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

using Clock = std::chrono::steady_clock;

// Clamps at 0 because poll takes a negative timeout as "wait forever". 3 ms past the deadline
// gives 0, so poll checks once and returns.
int RemainingMs(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Returns true also when poll reports an error or hang-up; the socket call that follows then picks
// up the actual error. The remaining time is computed anew on each round, so repeated signals
// cannot stretch the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd pfd{fd, events, 0};
  for (;;) {
    int rc = ::poll(&pfd, 1, RemainingMs(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Splits the raw bytes at the first blank line into head and body. For "HTTP/1.1 204 No Content"
// the first space is at index 8, and atoi reads from index 9 up to the next blank, giving 204.
// Returns false when the blank line or the space is missing, or when the body is shorter than
// Content-Length.
bool ParseReply(const std::string& raw, HttpReply& reply) {
  auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  std::string head = raw.substr(0, head_end);
  auto line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  auto space = status_line.find(' ');
  if (space == std::string::npos) return false;
  reply.status = std::atoi(status_line.c_str() + space + 1);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    auto next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // Names are stored in lower case so that the content-length lookup below works whatever case
      // the server uses. A repeated header keeps its last value.
      reply.headers[Lower(line.substr(0, colon))] = value;
    }
    pos = next + 2;
  }
  reply.body = raw.substr(head_end + 4);
  auto length = reply.headers.find("content-length");
  // Without this header, everything up to the close counts as the body. With it, a short body
  // marks a cut-off answer and surplus bytes are dropped.
  if (length != reply.headers.end()) {
    size_t expected = std::stoul(length->second);
    if (reply.body.size() < expected) return false;
    reply.body.resize(expected);
  }
  return true;
}

}  // namespace

HttpReply SendHttpRequest(int port, const HttpRequest& request) {
  HttpReply reply;
  auto deadline = Clock::now() + request.timeout;
  SocketHandle sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (sock.get() < 0) {
    reply.error = std::string("socket: ") + std::strerror(errno);
    return reply;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // A non-blocking connect normally reports EINPROGRESS; the socket becomes writable once the
    // attempt has ended, whether it worked or not. SO_ERROR below tells the two apart.
    if (errno != EINPROGRESS || !WaitFor(sock.get(), POLLOUT, deadline)) {
      reply.error = "connect failed";
      return reply;
    }
    int so_error = 0;
    socklen_t len = sizeof(so_error);
    ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &so_error, &len);
    if (so_error != 0) {
      reply.error = std::string("connect: ") + std::strerror(so_error);
      return reply;
    }
  }

  std::string out = request.method + " " + request.target + " HTTP/1.1\r\n";
  out += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [name, value] : request.headers) out += name + ": " + value + "\r\n";
  // POST and PUT state a length even for an empty body, so the header reads "Content-Length: 0"
  // there, while a GET without a body leaves it out.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  out += "\r\n";
  out += request.body;

  size_t sent = 0;
  while (sent < out.size()) {
    if (!WaitFor(sock.get(), POLLOUT, deadline)) {
      reply.error = "send timed out";
      return reply;
    }
    // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a closed peer into
    // an EPIPE error instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(sock.get(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      reply.error = std::string("send: ") + std::strerror(errno);
      return reply;
    }
    sent += static_cast<size_t>(n);
  }

  std::string raw;
  char buffer[4096];
  for (;;) {
    if (!WaitFor(sock.get(), POLLIN, deadline)) {
      reply.error = "receive timed out";
      return reply;
    }
    ssize_t n = ::recv(sock.get(), buffer, sizeof(buffer), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      reply.error = std::string("recv: ") + std::strerror(errno);
      return reply;
    }
    // Zero bytes mean the peer has closed, which is the end of the answer because the request
    // asked for "Connection: close".
    if (n == 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  if (!ParseReply(raw, reply)) {
    // ParseReply may already have filled in status and headers, so they are cleared to keep status
    // at 0 for a failed exchange.
    reply = HttpReply{};
    reply.error = "malformed or truncated answer";
  }
  return reply;
}

}  // namespace ferrowyn::devserver_testing

/*
 * Finds a running window by its title and sends it one-line commands over a Unix stream socket.
 * The socket path comes from the title and folder, and FindWindowByTitle accepts it only if
 * something there takes a connection. The RemoteWindow it returns gets that path, not the open
 * socket, so each command connects anew through SendCommand and closes when it returns.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "native/platform/linux/scoped_fd.h"
#include "native/runner/window_command_socket_linux.h"
#include "native/runner/window_finder.h"

namespace ferrowyn {
namespace {

// Limits each wait for more bytes, not the answer as a whole.
constexpr int kAnswerTimeoutMs = 1000;

ScopedFd Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters pass and 108
  // are refused.
  if (path.size() >= sizeof address.sun_path) return ScopedFd();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return ScopedFd();
  }
  return fd;
}

enum class Delivery { kPosted, kAnswered };

// Sends one command line; an answered command also waits for the answer line.
bool SendCommand(const std::string& path, const std::string& command, Delivery delivery) {
  ScopedFd fd = Connect(path);
  if (!fd.valid()) return false;
  const std::string line = command + "\n";
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
  // this process. A partial send counts as failure.
  if (send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return false;
  }
  // The line sits in the window's socket until its thread reads it, however busy it is.
  if (delivery == Delivery::kPosted) return true;
  std::string answer;
  char buffer[32];
  // A peer that sends no newline can't hold the loop for good: it stops at 64 bytes or more, at
  // most 63 + 32 = 95.
  while (answer.find('\n') == std::string::npos && answer.size() < 64) {
    pollfd entry{fd.get(), POLLIN, 0};
    if (poll(&entry, 1, kAnswerTimeoutMs) != 1) return false;
    const ssize_t got = recv(fd.get(), buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    answer.append(buffer, static_cast<size_t>(got));
  }
  // The match is exact, so extra bytes after the newline also give false.
  return answer == std::string(kWindowCommandDone) + "\n";
}

}  // namespace

bool RemoteWindow::RestoreAndRaise() const {
  return SendCommand(address_, kWindowCommandRestore, Delivery::kAnswered);
}

bool RemoteWindow::RequestExit() const {
  // True means only that the line was sent, not that the window has closed.
  return SendCommand(address_, kWindowCommandExit, Delivery::kPosted);
}

std::optional<RemoteWindow> FindWindowByTitle(const std::string& title, const std::string& folder) {
  auto path = WindowCommandSocketPath(title, folder);
  if (!path) return std::nullopt;
  // The probe connection closes at once. A socket file left behind with no listener refuses it, so
  // a path that merely exists isn't taken for a window.
  if (!Connect(*path).valid()) return std::nullopt;
  return RemoteWindow(*path);
}

}  // namespace ferrowyn

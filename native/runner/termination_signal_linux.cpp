/*
 * Carries SIGTERM from the signal handler into Qt's event loop, using file-level state because a
 * plain handler function receives no object. The constructor readies the pipe before installing
 * the handler, and the destructor takes them down in the opposite order.
 */
#include "native/runner/termination_signal_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ferrowyn {
namespace {

std::atomic<int> g_write_end{-1};
int g_read_end = -1;
struct sigaction g_previous {};

void OnTerminate(int) {
  // The interrupted code may be about to read errno, which write() can change.
  const int saved = errno;
  const int fd = g_write_end.load();
  const char byte = 1;
  if (fd >= 0) [[maybe_unused]]
    ssize_t ignored = write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignal::TerminationSignal(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
  if (g_write_end.load() >= 0) return;  // another one is active
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_read_end = ends[0];
  g_write_end.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &g_previous);
  notifier_ = std::make_unique<QSocketNotifier>(g_read_end, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Emptying the non-blocking pipe merges signals that arrived close together into one callback.
    while (read(g_read_end, buffer, sizeof buffer) > 0) {
    }
    if (on_signal_) on_signal_();
  });
}

TerminationSignal::~TerminationSignal() {
  // An instance that never became active must leave the active one's pipe and handler alone.
  if (!notifier_) return;
  notifier_.reset();
  sigaction(SIGTERM, &g_previous, nullptr);
  close(g_write_end.exchange(-1));
  close(g_read_end);
  g_read_end = -1;
}

}  // namespace ferrowyn

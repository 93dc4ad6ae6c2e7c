/*
 * Runs each proxy client on its own thread and ends them together through one eventfd. Serve first
 * reaps the threads whose done flag is set, then adds a worker; StopAll signals and joins the
 * rest.
 */
#include "tools/mihomo-standin/connection_pool.h"

#include <sys/eventfd.h>

#include <cstdint>

#include "tools/mihomo-standin/proxy_session.h"

namespace ferrowyn::standin {

ConnectionPool::ConnectionPool(bool stall)
    : stall_(stall), stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConnectionPool::~ConnectionPool() { StopAll(); }

void ConnectionPool::Serve(ScopedFd client) {
  ReapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  const int stop_fd = stop_fd_.get();
  const bool stall = stall_;
  std::thread thread([client = std::move(client), stop_fd, stall, done]() mutable {
    ServeProxyConnection(std::move(client), stop_fd, stall);
    done->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

void ConnectionPool::ReapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionPool::StopAll() {
  if (workers_.empty()) {
    return;
  }
  const uint64_t one = 1;
  // The eventfd is written once and polled but not read by the relay code, so it stays readable
  // and a single write wakes every thread.
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_.get(), &one, sizeof(one));
  for (Worker& worker : workers_) {
    worker.thread.join();
  }
  workers_.clear();
}

}  // namespace ferrowyn::standin

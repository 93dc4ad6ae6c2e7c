#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <thread>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn::standin {

// One thread per proxy client. StopAll wakes every thread through a shared eventfd and joins
// them, so the process ends with no connection half-served.
class ConnectionPool {
 public:
  explicit ConnectionPool(bool stall);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  bool valid() const { return stop_fd_.valid(); }
  void Serve(ScopedFd client);
  void StopAll();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapFinished();

  bool stall_;
  ScopedFd stop_fd_;
  std::list<Worker> workers_;
};

}  // namespace ferrowyn::standin

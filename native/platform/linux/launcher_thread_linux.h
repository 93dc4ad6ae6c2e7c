#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn {

// The one thread that forks every child. A child tied to us with PR_SET_PDEATHSIG is killed when
// the thread that forked it ends, so that thread must live as long as the program. The thread
// also reaps children whose handles were closed while they still ran. Never destroyed.
class LauncherThread {
 public:
  static LauncherThread& Instance();

  // Runs task on the launcher thread and returns when it has finished.
  void Run(const std::function<void()>& task);

  // Takes the pidfd of a running child whose handle is gone; the child is reaped when it ends.
  void Adopt(ScopedFd pidfd);

 private:
  LauncherThread();
  void Loop();
  void Wake();

  struct Request {
    const std::function<void()>* task;
    bool done = false;
  };

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Request*> requests_;
  std::vector<ScopedFd> adopted_;
  ScopedFd wake_fd_;
};

}  // namespace ferrowyn

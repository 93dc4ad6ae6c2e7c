/*
 * Runs tasks on one detached thread and reaps adopted children there. Callers queue a request or a
 * pidfd under mutex_ and write to an eventfd, which brings Loop out of poll; Loop then reaps ended
 * children and runs the queued tasks in order. Run blocks until its own request is done, so it
 * must not be called from within a task.
 */
#include "native/platform/linux/launcher_thread_linux.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <cstdint>
#include <thread>

namespace ferrowyn {

LauncherThread& LauncherThread::Instance() {
  // Deliberately leaked: the thread must outlive every static destructor.
  static LauncherThread* instance = new LauncherThread();
  return *instance;
}

LauncherThread::LauncherThread() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Signals go to the program's other threads; children start from an empty mask anyway.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so the launcher thread starts with signals already
  // blocked.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread([this] { Loop(); }).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void LauncherThread::Wake() {
  const uint64_t one = 1;
  ssize_t ignored = write(wake_fd_.get(), &one, sizeof one);
  (void)ignored;
}

void LauncherThread::Run(const std::function<void()>& task) {
  // The queue holds only the address of this local, which stays valid because the wait below lasts
  // until Loop has set done.
  Request request{&task};
  std::unique_lock lock(mutex_);
  requests_.push_back(&request);
  Wake();
  done_.wait(lock, [&] { return request.done; });
}

void LauncherThread::Adopt(ScopedFd pidfd) {
  std::lock_guard lock(mutex_);
  adopted_.push_back(std::move(pidfd));
  Wake();
}

void LauncherThread::Loop() {
  std::vector<pollfd> fds;
  for (;;) {
    {
      // Copied to a local list so that poll runs without the mutex; an Adopt meanwhile wakes the
      // loop, and the next round includes its pidfd.
      std::lock_guard lock(mutex_);
      fds.assign(1, pollfd{wake_fd_.get(), POLLIN, 0});
      for (const ScopedFd& fd : adopted_) {
        fds.push_back(pollfd{fd.get(), POLLIN, 0});
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      continue;
    }
    uint64_t count = 0;
    // Resets the eventfd counter; left nonzero, it would make poll return at once every time.
    ssize_t ignored = read(wake_fd_.get(), &count, sizeof count);
    (void)ignored;

    std::unique_lock lock(mutex_);
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      for (auto it = adopted_.begin(); it != adopted_.end(); ++it) {
        if (it->get() == fds[i].fd) {
          siginfo_t info{};
          waitid(P_PIDFD, static_cast<id_t>(it->get()), &info, WEXITED | WNOHANG);
          adopted_.erase(it);
          break;
        }
      }
    }
    while (!requests_.empty()) {
      Request* request = requests_.front();
      requests_.pop_front();
      // Unlocked so that other threads can queue work while the task runs.
      lock.unlock();
      (*request->task)();
      lock.lock();
      request->done = true;
      done_.notify_all();
    }
  }
}

}  // namespace ferrowyn

// A small program the process contract tests start as a child.
//   exit CODE            exit with CODE
//   sleep                wait until killed
//   touch FILE           create FILE, then exit 0
//   describe FILE ARGS   write the open descriptors, the current folder and ARGS to FILE
//   job-parent FILE      start `sleep` in a kill-on-close job, write its pid to FILE, wait
//   plain-parent FILE    the same without a job
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "native/platform/job.h"
#include "native/platform/process.h"

namespace {

int StartChild(const char* self, const std::string& pid_file, bool in_job) {
  ferrowyn::ProcessLauncher& launcher = ferrowyn::SystemProcessLauncher();
  std::unique_ptr<ferrowyn::Job> job;
  if (in_job) {
    job = std::move(launcher.CreateKillOnCloseJob().value());
  }
  auto child = launcher.Start({self, {"sleep"}, "", in_job});
  if (!child) {
    return 2;
  }
  if (in_job && (!job->Assign(**child) || !child->get()->Resume())) {
    return 3;
  }
  {
    std::ofstream out(pid_file + ".tmp");
    out << child->get()->Id();
  }
  std::rename((pid_file + ".tmp").c_str(), pid_file.c_str());
  for (;;) {
    pause();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 100;
  }
  const std::string mode = argv[1];
  if (mode == "exit" && argc == 3) {
    return std::atoi(argv[2]);
  }
  if (mode == "sleep") {
    for (;;) {
      pause();
    }
  }
  if (mode == "touch" && argc == 3) {
    std::ofstream(argv[2]) << "ran";
    return 0;
  }
  if (mode == "describe" && argc >= 3) {
    std::string text;
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) == -1) {
        continue;
      }
      char target[512] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      text += std::to_string(fd) + "=" + (n > 0 ? std::string(target, n) : "?") + "\n";
    }
    char cwd[4096] = {};
    text += std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    for (int i = 3; i < argc; ++i) {
      text += std::string("arg=") + argv[i] + "\n";
    }
    std::ofstream(argv[2]) << text;
    return 0;
  }
  if ((mode == "job-parent" || mode == "plain-parent") && argc == 3) {
    return StartChild(argv[0], argv[2], mode == "job-parent");
  }
  return 101;
}

// A small program the process contract tests start as a child.
//   exit CODE                        exit with CODE
//   sleep                            wait until killed
//   touch FILE                       create FILE, then exit 0
//   describe FILE TOKEN PROBE ARGS   write the standard streams, whether the parent's probe
//                                    file (TOKEN, PROBE) came along, the current folder and
//                                    ARGS to FILE
//   job-parent FILE                  start `sleep` in a kill-on-close job, write its pid to FILE,
//                                    wait
//   plain-parent FILE                the same without a job
//   hold-mutex NAME FILE GO          take the new named mutex NAME, create FILE, release it once
//                                    the named event GO is set, exit 0
//   set-event NAME                   set the named event NAME twice, exit 0
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "native/platform/job.h"
#include "native/platform/named_objects.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/child_handles.h"
#include "native/platform/wait_any.h"

namespace {

[[noreturn]] void SleepForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int StartChild(const std::string& self, const std::string& pid_file, bool in_job) {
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
  SleepForever();
}

std::string Describe(const std::vector<std::string>& args) {
  namespace t = ferrowyn::testing;
  std::string text;
  // Looked at first, before this program opens anything of its own.
  const bool inherited = t::InheritedMoreThanStandardStreams(args[2], args[3]);
  for (int stream = 0; stream < 3; ++stream) {
    text += std::to_string(stream) + "=" + t::StandardStreamKind(stream) + "\n";
  }
  text += std::string("inherited=") + (inherited ? "yes" : "no") + "\n";
  std::error_code error;
  text += "cwd=" + std::filesystem::current_path(error).string() + "\n";
  for (size_t i = 4; i < args.size(); ++i) {
    text += "arg=" + args[i] + "\n";
  }
  return text;
}

int HoldMutex(const std::string& name, const std::string& ready_file, const std::string& go) {
  ferrowyn::NamedObjects& objects = ferrowyn::SystemNamedObjects();
  auto created = objects.CreateNamedMutex(name, true);
  if (!created || !created->created_new || !created->mutex->IsOwned()) return 2;
  auto go_event = objects.OpenNamedEvent(go);
  if (!go_event) return 3;
  std::ofstream(ready_file) << "held";
  if (!ferrowyn::WaitAny({go_event->get()}, ferrowyn::kInfiniteWait)) return 4;
  return created->mutex->Release() ? 0 : 5;
}

int SetEvent(const std::string& name) {
  auto opened = ferrowyn::SystemNamedObjects().OpenNamedEvent(name);
  if (!opened) return 2;
  return (*opened)->Set() && (*opened)->Set() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  ferrowyn::InitSystemProcessEnv(argc, argv);
  const std::vector<std::string> args = ferrowyn::SystemProcessEnv().Arguments();
  if (args.empty()) {
    return 100;
  }
  const std::string& mode = args[0];
  if (mode == "exit" && args.size() == 2) {
    return std::atoi(args[1].c_str());
  }
  if (mode == "sleep") {
    SleepForever();
  }
  if (mode == "touch" && args.size() == 2) {
    std::ofstream(args[1]) << "ran";
    return 0;
  }
  if (mode == "describe" && args.size() >= 4) {
    const std::string text = Describe(args);
    std::ofstream(args[1]) << text;
    return 0;
  }
  if ((mode == "job-parent" || mode == "plain-parent") && args.size() == 2) {
    auto self = ferrowyn::SystemProcessEnv().ExecutablePath();
    return self ? StartChild(*self, args[1], mode == "job-parent") : 4;
  }
  if (mode == "hold-mutex" && args.size() == 4) {
    return HoldMutex(args[1], args[2], args[3]);
  }
  if (mode == "set-event" && args.size() == 2) {
    return SetEvent(args[1]);
  }
  return 101;
}

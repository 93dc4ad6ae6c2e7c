// A small service for the registry's tests: service_test_helper <mode> <name>
//   normal       runs until stopped; every control is answered
//   ignore-stop  accepts stop but goes on running
//   slow-exit    as normal, but its process lingers for 500 ms after it reported stopped
//   fail-start   reports stopped with exit code 5 at once
//   crash        ends without reporting anything
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "native/platform/service_host.h"

int main(int argc, char** argv) {
  using namespace ferrowyn;
  InitSystemProcessEnv(argc, argv);
  if (argc < 3) {
    return 2;
  }
  const std::string mode = argv[1];
  const std::string name = argv[2];
  return static_cast<int>(RunServiceDispatcher(name, [&](ServiceHost& host) {
    if (mode == "crash") {
      _exit(3);
    }
    if (mode == "fail-start") {
      host.ReportStatus({ServiceState::kStopped, 0, 5, 0, 0, 0});
      return;
    }
    std::atomic<bool> stop{false};
    host.RegisterControlHandler([&](uint32_t control, uint32_t) {
      if (control == static_cast<uint32_t>(ServiceControl::kStop) && mode != "ignore-stop") {
        host.ReportStatus({ServiceState::kStopPending, 0, 0, 0, 0, 15000});
        stop = true;
      }
      return 0u;
    });
    host.ReportStatus({ServiceState::kRunning, kAcceptStop | kAcceptPowerEvent, 0, 0, 0, 0});
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    host.ReportStatus({ServiceState::kStopped, 0, 0, 0, 0, 0});
    if (mode == "slow-exit") {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }));
}

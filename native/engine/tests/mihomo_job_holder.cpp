// Starts mihomo the way the engine does and then waits to be killed, so that a test can check
// from outside that mihomo does not outlive this process.
// Usage: mihomo_job_holder <mihomo> <config> <pid file>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "native/engine/mihomo_process_control.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mihomo_job_holder <mihomo> <config> <pid file>\n");
    return 2;
  }
  ferrowyn::MihomoProcessControl control;
  const ferrowyn::RuntimeResult started = control.StartMihomo(argv[1], argv[2]);
  if (!started.ok) {
    std::fprintf(stderr, "%s %s\n", started.code.c_str(), started.details.c_str());
    return 1;
  }
  const std::string pid_file = argv[3];
  {
    std::ofstream out(pid_file + ".tmp");
    out << control.mihomo_pid() << "\n";
  }
  std::rename((pid_file + ".tmp").c_str(), pid_file.c_str());
  for (;;) pause();
}

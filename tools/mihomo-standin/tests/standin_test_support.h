#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ferrowyn::standin::testing {

// The built stand-in and the folder it was installed into (with the geo files beside it).
std::string StandinPath();
std::string StandinHome();

std::string ReadFixture(const std::string& name);
// The fixture text with its mixed-port line set to `port`.
std::string WithMixedPort(std::string yaml, int port);

// A fresh folder under the temporary directory, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

// A loopback port that was free a moment ago.
int FreePort();

// A LISTEN socket on 127.0.0.1:port whose inode belongs to a descriptor of `pid`.
bool ListenerOwnedBy(pid_t pid, int port, const std::string& address_hex = "0100007F");
// Any LISTEN socket on the port, whatever its owner and address.
bool AnyListenerOn(int port);

// A child process with its own environment additions. stdout and stderr go to files read after
// it ends. It dies with the test (PDEATHSIG) and is killed at destruction.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the process has ended within the time, else empty.
  std::optional<int> WaitExit(int timeout_ms);
  bool Running();
  void Signal(int signal_number);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  TempDir output_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct CommandResult {
  int status = -1;  // wait status
  std::string out;
  std::string err;
};
CommandResult RunCommand(const std::vector<std::string>& argv, int timeout_ms = 15000);
int ExitCode(int wait_status);  // -1 when the process did not exit normally

// Polls until `process` owns a listener on 127.0.0.1:port; false if it ends or time runs out.
bool WaitForListener(ChildProcess& process, int port, int timeout_ms = 2500);

// A tiny HTTP origin on 127.0.0.1: answers every request with 204 and records its head.
class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::vector<std::string> Heads() const;
  int Connections() const { return connections_.load(); }

 private:
  void Serve();
  int listener_ = -1;
  int stop_fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace ferrowyn::standin::testing

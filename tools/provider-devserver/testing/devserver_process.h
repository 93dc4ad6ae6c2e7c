#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/provider-devserver/testing/plain_http_client.h"

namespace ferrowyn::devserver_testing {

// Runs the real provider-devserver binary on free ports for one test and stops it again.
// Start-up failures are reported through ok() and error(); the helpers then answer 0 / "".
class DevServerProcess {
 public:
  struct Options {
    std::string fixture_file;             // empty: the built-in fixture
    std::vector<std::string> extra_args;  // appended to the command line
    std::chrono::milliseconds ready_timeout{15000};
  };

  DevServerProcess();
  explicit DevServerProcess(Options options);
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  const std::string& base_url() const { return base_url_; }    // http://127.0.0.1:<port>
  const std::string& probe_url() const { return probe_url_; }  // https://127.0.0.1:<probe port>
  const std::string& ca_file() const { return ca_file_; }      // PEM of the throw-away test CA
  int port() const { return port_; }
  int probe_port() const { return probe_port_; }
  pid_t pid() const { return pid_; }

  // Control surface calls; path is the full path such as "/__control/reset".
  int Control(const std::string& method, const std::string& path,
              const std::string& json_body = "");
  std::string ControlGet(const std::string& path);

  // Any request to the API/website port.
  HttpReply Send(const HttpRequest& request);

  // SIGTERM, then waits; returns the exit code (or -1 when it did not exit normally). Idempotent.
  int Stop();

 private:
  void Start(const Options& options);
  bool ParseReadyLine(const std::string& line);

  bool ok_ = false;
  std::string error_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string temp_dir_;
  std::string base_url_;
  std::string probe_url_;
  std::string ca_file_;
  int port_ = 0;
  int probe_port_ = 0;
};

}  // namespace ferrowyn::devserver_testing

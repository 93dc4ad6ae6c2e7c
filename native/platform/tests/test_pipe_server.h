#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn::testing {

// A pipe server on the abstract socket "@<name>" that serves one client at a time: it accepts,
// greets (unless told not to) and hands the connection to the test's handler.
class TestPipeServer {
 public:
  // Runs on the server thread with the connected socket (blocking); closed afterwards.
  using Handler = std::function<void(TestPipeServer& server, int fd)>;

  TestPipeServer(const std::string& name, bool greet, Handler handler);
  ~TestPipeServer();
  TestPipeServer(const TestPipeServer&) = delete;
  TestPipeServer& operator=(const TestPipeServer&) = delete;

  // For handlers: blocks until the server is being destroyed.
  void WaitForStop();
  // A name no other test uses.
  static std::string UniqueName();

 private:
  void Serve();

  bool greet_;
  Handler handler_;
  ScopedFd listener_;
  ScopedFd stop_;  // eventfd
  std::thread thread_;
};

}  // namespace ferrowyn::testing

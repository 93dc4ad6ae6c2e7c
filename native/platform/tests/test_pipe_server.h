#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ferrowyn::testing {

// A pipe server of the platform's kind ("\\.\pipe\<name>" on Windows, the abstract socket
// "@<name>" on Linux) with one instance, serving one client at a time: it takes the client
// (unless told not to) and hands the connection to the test's handler.
class TestPipeServer {
 public:
  // The server's end of one connection (blocking).
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual bool ReadExactly(void* data, size_t size) = 0;
    virtual void Send(const void* data, size_t size) = 0;
  };
  // Runs on the server thread; the connection is closed afterwards.
  using Handler = std::function<void(TestPipeServer& server, Stream& stream)>;

  // take_clients false: the one instance is kept from every client (Linux: accepted but never
  // greeted; Windows: connected to the server's own client), and the handler gets that
  // connection once.
  TestPipeServer(const std::string& name, bool take_clients, Handler handler);
  ~TestPipeServer();
  TestPipeServer(const TestPipeServer&) = delete;
  TestPipeServer& operator=(const TestPipeServer&) = delete;

  // For handlers: blocks until the server is being destroyed.
  void WaitForStop();

  // A name no other test uses.
  static std::string UniqueName();

  struct Backend;

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace ferrowyn::testing

#pragma once

#include <memory>
#include <string>

#include "tools/provider-devserver/src/tls/test_certificates.h"

namespace httplib {
class SSLServer;
}

namespace ferrowyn::devserver {

// HTTPS endpoint of the connectivity check: GET /generate_204 answers 204.
class ProbeServer {
 public:
  explicit ProbeServer(const TestCertificates& certificates);
  ~ProbeServer();
  ProbeServer(const ProbeServer&) = delete;
  ProbeServer& operator=(const ProbeServer&) = delete;

  bool valid() const;
  // Binds 127.0.0.1:port (0 = a free port); returns the bound port or -1.
  int Bind(int port);
  void ListenAfterBind();  // blocks until Stop()
  bool running() const;
  void Stop();

 private:
  std::unique_ptr<httplib::SSLServer> server_;
};

}  // namespace ferrowyn::devserver

#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ferrowyn::testing {

// An HTTPS server on 127.0.0.1 with a throw-away self-signed certificate for "localhost", which
// is also its CA bundle. It answers GET /generate_204 with 204 (and remembers the user agent),
// /ok with 200 and a 100000-byte body, /moved with a 302 to https://localhost/generate_204, and
// /stall with 204 after 2.5 s.
class TestHttpsServer {
 public:
  TestHttpsServer();
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  bool valid() const;
  uint16_t port() const;
  // The certificate as a PEM file, as the platform's paths are written.
  std::string ca_bundle_path() const;
  // Another throw-away self-signed certificate for "localhost" that the server does not use.
  std::string other_ca_bundle_path() const;
  // The user agent of the last /generate_204 since this object was made ("" before any).
  std::string LastUserAgent() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ferrowyn::testing

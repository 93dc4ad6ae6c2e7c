/*
 * Runs an HTTPS server inside the test process, on a thread of its own and a free loopback port.
 * The constructor makes two certificates with the openssl program, registers the handlers, binds,
 * and waits until the server runs. Handlers and accessors share one State, which the destructor
 * keeps alive until the server thread has ended.
 */
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_https_server.h"

namespace ferrowyn::testing {

struct TestHttpsServer::State {
  // Must come first: the paths below are built from it, and being destroyed last it outlives the
  // server and the thread.
  TempFolder dir;
  std::string cert = dir / "cert.pem";
  std::string other = dir / "other.pem";
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  uint16_t port = 0;
  mutable std::mutex mutex;
  std::string user_agent;
};

namespace {

bool MakeCertificate(const std::string& key, const std::string& cert) {
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

TestHttpsServer::TestHttpsServer() : state_(std::make_unique<State>()) {
  State& s = *state_;
  const std::string key = s.dir / "key.pem";
  // Each early return leaves port at 0, which is what valid() reports as a failed setup.
  if (!MakeCertificate(key, s.cert) || !MakeCertificate(s.dir / "other-key.pem", s.other)) return;
  s.server = std::make_unique<httplib::SSLServer>(s.cert.c_str(), key.c_str());
  if (!s.server->is_valid()) return;
  // Handlers run on the server's threads while the test may call LastUserAgent, hence the lock.
  // The captured reference stays good because State is on the heap and is freed only after the
  // join.
  s.server->Get("/generate_204", [&s](const httplib::Request& request, httplib::Response& r) {
    std::lock_guard lock(s.mutex);
    s.user_agent = request.get_header_value("User-Agent");
    r.status = 204;
  });
  s.server->Get("/ok", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(100000, 'x'), "text/plain");
  });
  s.server->Get("/moved", [](const httplib::Request&, httplib::Response& r) {
    r.set_redirect("https://localhost/generate_204");
  });
  s.server->Get("/stall", [](const httplib::Request&, httplib::Response& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    r.status = 204;
  });
  const int port = s.server->bind_to_any_port("127.0.0.1");
  if (port <= 0) return;
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
  // The port is published only once the server is running, so a valid object can be stopped
  // properly by the destructor.
  while (!s.server->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.port = static_cast<uint16_t>(port);
}

TestHttpsServer::~TestHttpsServer() {
  // stop() makes listen_after_bind return; joining before it would wait forever. Both checks are
  // needed since setup may have ended early.
  if (state_->server) state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

bool TestHttpsServer::valid() const { return state_->port != 0; }
uint16_t TestHttpsServer::port() const { return state_->port; }
std::string TestHttpsServer::ca_bundle_path() const { return state_->cert; }
std::string TestHttpsServer::other_ca_bundle_path() const { return state_->other; }

std::string TestHttpsServer::LastUserAgent() const {
  std::lock_guard lock(state_->mutex);
  return state_->user_agent;
}

}  // namespace ferrowyn::testing

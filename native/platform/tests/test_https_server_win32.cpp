// Windows programs here have no TLS server of their own: the server runs on the host for the
// whole test run (https_test_server.py, a ctest fixture) and leaves its port, certificate and
// the last user agent in a folder the test reads through Wine's view of the host's files.
#include <charconv>
#include <optional>

#include "native/platform/durable_file.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/test_https_server.h"

namespace ferrowyn::testing {

struct TestHttpsServer::State {
  std::string folder;
  uint16_t port = 0;
};

namespace {

constexpr size_t kSmallFile = 4096;

}  // namespace

TestHttpsServer::TestHttpsServer() : state_(std::make_unique<State>()) {
  const std::optional<std::string> folder =
      SystemProcessEnv().GetVariable("FERROWYN_TEST_HTTPS_SERVER");
  if (!folder || folder->empty()) return;
  state_->folder = *folder;
  // Each test sees only the user agents of its own requests.
  if (!SystemDurableFile().Remove(state_->folder + "/user_agent")) return;
  const OsResult<std::string> port = SystemDurableFile().Read(state_->folder + "/port", kSmallFile);
  if (!port) return;
  unsigned value = 0;
  const std::from_chars_result parsed =
      std::from_chars(port->data(), port->data() + port->size(), value);
  if (parsed.ec != std::errc() || value == 0 || value > 65535) return;
  state_->port = static_cast<uint16_t>(value);
}

TestHttpsServer::~TestHttpsServer() = default;

bool TestHttpsServer::valid() const { return state_->port != 0; }
uint16_t TestHttpsServer::port() const { return state_->port; }
std::string TestHttpsServer::ca_bundle_path() const { return state_->folder + "/cert.pem"; }
std::string TestHttpsServer::other_ca_bundle_path() const { return state_->folder + "/other.pem"; }

std::string TestHttpsServer::LastUserAgent() const {
  const OsResult<std::string> agent =
      SystemDurableFile().Read(state_->folder + "/user_agent", kSmallFile);
  return agent ? *agent : std::string();
}

}  // namespace ferrowyn::testing

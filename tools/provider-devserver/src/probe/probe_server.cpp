/*
 * Wraps one TLS server on the loopback address that answers a single path with an empty 204. The
 * owner checks valid(), calls Bind, and then runs ListenAfterBind on a thread of its own, because
 * it blocks. Another thread can watch running() and end the loop with Stop.
 */
#include "tools/provider-devserver/src/probe/probe_server.h"

#include <httplib.h>

#include "tools/provider-devserver/src/exclusive_listener.h"

namespace ferrowyn::devserver {

ProbeServer::ProbeServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::SSLServer>(certificates.server_cert.get(),
                                                   certificates.server_key.get())) {
  // httplib applies the socket options when it creates the socket, so they must be in place before
  // Bind.
  ListenExclusively(*server_);
  server_->Get("/generate_204",
               [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

// Defined here because the header only forward-declares SSLServer, and unique_ptr needs the
// complete type to delete it.
ProbeServer::~ProbeServer() = default;

bool ProbeServer::valid() const { return server_->is_valid(); }

int ProbeServer::Bind(int port) {
  if (port == 0) return server_->bind_to_any_port("127.0.0.1");
  return server_->bind_to_port("127.0.0.1", port) ? port : -1;
}

void ProbeServer::ListenAfterBind() { server_->listen_after_bind(); }

bool ProbeServer::running() const { return server_->is_running(); }

void ProbeServer::Stop() { server_->stop(); }

}  // namespace ferrowyn::devserver

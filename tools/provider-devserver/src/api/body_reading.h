#pragma once

#include <httplib.h>

#include <functional>

namespace ferrowyn::devserver {

// Adapts a handler for methods that may carry a body. A request without Content-Length and
// without Transfer-Encoding has no body (curl -X POST sends such requests); the HTTP library would
// otherwise wait for the peer to close before answering.
httplib::Server::HandlerWithContentReader ReadingBody(
    std::function<void(const httplib::Request&, httplib::Response&)> handler);

}  // namespace ferrowyn::devserver

/*
 * Collects a request body through the library's content reader and then calls an ordinary handler
 * with the body filled in, so handlers can simply read req.body.
 */
#include "tools/provider-devserver/src/api/body_reading.h"

#include "tools/provider-devserver/src/api/http_helpers.h"

namespace ferrowyn::devserver {

httplib::Server::HandlerWithContentReader ReadingBody(
    std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      handler(req, res);
      return;
    }
    std::string body;
    bool complete = reader([&body](const char* data, size_t length) {
      body.append(data, length);
      return true;
    });
    if (!complete) {
      // A 413 already set while reading means the body was too large; that status is kept instead
      // of being overwritten with 400.
      if (res.status != 413) SendError(res, 400, "malformed request body");
      return;
    }
    // The copy's regex matches still point into req, which outlives the call.
    httplib::Request with_body = req;
    with_body.body = std::move(body);
    handler(with_body, res);
  };
}

}  // namespace ferrowyn::devserver

#pragma once

#include <chrono>
#include <map>
#include <string>

namespace ferrowyn::devserver_testing {

// One answer of a plain HTTP/1.1 exchange. status is 0 when the exchange failed; error says why.
struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string error;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";  // path and query, sent as given
  std::map<std::string, std::string> headers;
  std::string body;
  std::chrono::milliseconds timeout{15000};
};

// Blocking request to 127.0.0.1:port with "Connection: close"; reads the answer until the peer
// closes.
HttpReply SendHttpRequest(int port, const HttpRequest& request);

}  // namespace ferrowyn::devserver_testing

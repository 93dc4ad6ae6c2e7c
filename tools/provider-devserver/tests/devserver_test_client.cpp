/*
 * Turns the tests' calls into HTTP requests and unwraps the JSON that comes back. Post serialises
 * its body and goes through PostRaw; that, Get and Delete start from MakeRequest and pass the
 * result to the server's Send. Login posts the credentials and LoginToken takes the access token
 * out of its result. The reply helpers report a malformed body through their return value rather
 * than by throwing, while RawExchange goes around all of this with a socket of its own.
 */
#include "tools/provider-devserver/tests/devserver_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ferrowyn::devserver_testing {
namespace {

HttpRequest MakeRequest(const std::string& method, const std::string& path,
                        const std::string& token) {
  HttpRequest request;
  request.method = method;
  request.target = path;
  // No token means no header at all, rather than an empty "Bearer ".
  if (!token.empty()) request.headers["Authorization"] = "Bearer " + token;
  return request;
}

}  // namespace

HttpReply ApiClient::Get(const std::string& path, const std::string& token) {
  return server_.Send(MakeRequest("GET", path, token));
}

HttpReply ApiClient::Delete(const std::string& path, const std::string& token) {
  return server_.Send(MakeRequest("DELETE", path, token));
}

HttpReply ApiClient::Post(const std::string& path, const nlohmann::json& body,
                          const std::string& token) {
  return PostRaw(path, body.dump(), token);
}

HttpReply ApiClient::PostRaw(const std::string& path, const std::string& body,
                             const std::string& token) {
  HttpRequest request = MakeRequest("POST", path, token);
  request.headers["Content-Type"] = "application/json";
  request.body = body;
  return server_.Send(request);
}

nlohmann::json ApiClient::Login(const std::string& email, const std::string& password,
                                const std::string& device_id) {
  auto reply = Post("/api/v1/auth/login", {{"email", email},
                                           {"password", password},
                                           {"device_id", device_id},
                                           {"device_name", "windows 设备"}});
  // An object, not null: LoginToken calls value() on it, which throws on other types, and so a
  // refused sign-in becomes an empty token.
  if (reply.status != 200) return nlohmann::json::object();
  return DataOf(reply).value("tokens", nlohmann::json::object());
}

std::string ApiClient::LoginToken(const std::string& email, const std::string& password,
                                  const std::string& device_id) {
  return Login(email, password, device_id).value("access_token", "");
}

std::string RawExchange(int port, const std::string& bytes, bool close_sending_side) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Closes one direction only: the server sees the end of the input, and its reply can still be
    // read.
    if (close_sending_side) ::shutdown(fd, SHUT_WR);
    char buffer[1024];
    // Ends when the server closes or on an error, so a connection the server keeps open would hold
    // the caller here.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
      received.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return received;
}

nlohmann::json BodyOf(const HttpReply& reply) {
  // The false turns off exceptions; bad JSON then gives a discarded value, for which is_object()
  // is false.
  return nlohmann::json::parse(reply.body, nullptr, false);
}

nlohmann::json DataOf(const HttpReply& reply) {
  auto body = BodyOf(reply);
  if (!body.is_object() || !body.contains("data")) return nlohmann::json();
  return body["data"];
}

std::string MessageOf(const HttpReply& reply) {
  auto body = BodyOf(reply);
  if (!body.is_object() || !body.contains("message") || !body["message"].is_string()) return {};
  return body["message"].get<std::string>();
}

}  // namespace ferrowyn::devserver_testing

#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn::devserver_testing {

// Demo accounts of the built-in fixture.
inline constexpr const char* kDemoEmail = "demo@ferrowyn.test";
inline constexpr const char* kDemoPassword = "FerrowynDemo1";
inline constexpr const char* kExpiredEmail = "expired@ferrowyn.test";
inline constexpr const char* kExpiredPassword = "FerrowynDemo2";
inline constexpr const char* kFullEmail = "full@ferrowyn.test";
inline constexpr const char* kFullPassword = "FerrowynDemo3";
inline constexpr const char* kFullBoundDevice = "9b8a7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
inline constexpr const char* kBannedEmail = "banned@ferrowyn.test";
inline constexpr const char* kBannedPassword = "FerrowynDemo4";

// JSON calls against a running dev server.
class ApiClient {
 public:
  explicit ApiClient(DevServerProcess& server) : server_(server) {}

  HttpReply Get(const std::string& path, const std::string& token = "");
  HttpReply Delete(const std::string& path, const std::string& token = "");
  HttpReply Post(const std::string& path, const nlohmann::json& body,
                 const std::string& token = "");
  HttpReply PostRaw(const std::string& path, const std::string& body,
                    const std::string& token = "");

  // Signs in and gives {"access_token", "refresh_token", ...}; empty object on failure.
  nlohmann::json Login(const std::string& email, const std::string& password,
                       const std::string& device_id = "11111111-2222-4333-8444-555555555555");
  std::string LoginToken(const std::string& email, const std::string& password,
                         const std::string& device_id = "11111111-2222-4333-8444-555555555555");

 private:
  DevServerProcess& server_;
};

// Sends bytes as they are on a new connection, optionally closes the sending side, and gives all
// it receives until the server closes.
std::string RawExchange(int port, const std::string& bytes, bool close_sending_side);

// The reply body as JSON (discarded value when it is not JSON).
nlohmann::json BodyOf(const HttpReply& reply);
// The "data" member of the reply body.
nlohmann::json DataOf(const HttpReply& reply);
std::string MessageOf(const HttpReply& reply);

}  // namespace ferrowyn::devserver_testing

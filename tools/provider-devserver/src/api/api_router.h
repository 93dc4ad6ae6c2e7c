#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>

#include "tools/provider-devserver/src/control/request_log.h"
#include "tools/provider-devserver/src/control/route_scripts.h"

namespace ferrowyn::devserver {

// Registers API and website routes so that each request is logged first and a scripted answer,
// when one is queued for its method and path, replaces the normal handler.
class ApiRouter {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  ApiRouter(httplib::Server& server, RequestLog& log, RouteScripts& scripts,
            const std::atomic<bool>& stopping);

  void Get(const std::string& pattern, Handler handler);
  void Post(const std::string& pattern, Handler handler);
  void Delete(const std::string& pattern, Handler handler);
  // 404 {"message": "not found"} for every other path; call after all routes.
  void AddFallbacks();

 private:
  httplib::Server::Handler Wrap(Handler handler);
  void Answer(const RouteScript& script, httplib::Response& res);

  httplib::Server& server_;
  RequestLog& log_;
  RouteScripts& scripts_;
  const std::atomic<bool>& stopping_;
};

}  // namespace ferrowyn::devserver

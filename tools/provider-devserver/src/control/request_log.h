#pragma once

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace ferrowyn::devserver {

// Every API and website request in arrival order: method, raw target, headers, raw body.
class RequestLog {
 public:
  void Record(const httplib::Request& req);
  nlohmann::json Entries() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> entries_;
};

}  // namespace ferrowyn::devserver

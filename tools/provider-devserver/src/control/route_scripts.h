#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ferrowyn::devserver {

// A canned answer that replaces the normal one for one method and exact path.
struct RouteScript {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  int64_t delay_ms = 0;
  int64_t drip_bytes_per_s = 0;
  int64_t times = 1;  // 0: until cleared
};

class RouteScripts {
 public:
  void Add(const std::string& method, const std::string& path, RouteScript script);
  // The answer for this request, if one is queued; uses up one of its times.
  std::optional<RouteScript> Take(const std::string& method, const std::string& path);
  void Clear();

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::deque<RouteScript>> scripts_;
};

}  // namespace ferrowyn::devserver

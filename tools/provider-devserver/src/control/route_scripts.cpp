/*
 * Holds canned answers in one queue per method and path and hands them out in the order they were
 * added, with one mutex around each operation.
 */
#include "tools/provider-devserver/src/control/route_scripts.h"

namespace ferrowyn::devserver {

void RouteScripts::Add(const std::string& method, const std::string& path, RouteScript script) {
  std::lock_guard lock(mutex_);
  scripts_[{method, path}].push_back(std::move(script));
}

std::optional<RouteScript> RouteScripts::Take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find({method, path});
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  RouteScript& front = it->second.front();
  // The copy is taken before the pop, which destroys the element that front refers to.
  RouteScript answer = front;
  // With times at 2, the first call leaves 1 and the second reaches 0 and removes the script, so
  // the next in line takes over. A script with 0 skips the countdown and blocks those queued
  // behind it until Clear.
  if (front.times > 0 && --front.times == 0) {
    it->second.pop_front();
    if (it->second.empty()) scripts_.erase(it);
  }
  return answer;
}

void RouteScripts::Clear() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

}  // namespace ferrowyn::devserver

/*
 * Keeps a list of received requests as JSON objects for the control routes to read back and clear.
 * Record builds its entry before taking the mutex, so the lock covers just the append, and Entries
 * returns a copy made under the same lock.
 */
#include "tools/provider-devserver/src/control/request_log.h"

#include <set>
#include <string>

namespace ferrowyn::devserver {

void RequestLog::Record(const httplib::Request& req) {
  // The HTTP library files the peer's addresses as headers; they were not sent.
  static const std::set<std::string> kInternal = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                  "LOCAL_PORT"};
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : req.headers) {
    if (kInternal.count(name) != 0) continue;
    // A repeated header is joined into one text in the order the values are met: "a" and then "b"
    // under one name become "a, b".
    auto it = headers.find(name);
    if (it == headers.end()) {
      headers[name] = value;
    } else {
      *it = it->get<std::string>() + ", " + value;
    }
  }
  nlohmann::json entry = {
      {"method", req.method}, {"path", req.target}, {"headers", headers}, {"body", req.body}};
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

nlohmann::json RequestLog::Entries() const {
  std::lock_guard lock(mutex_);
  return nlohmann::json(entries_);
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace ferrowyn::devserver

/*
 * Answers network questions from tables and overrides filled in by the setters, all under one
 * mutex. Listener answers also depend on a running count of questions, so a listener can appear
 * after some polling. An adapter or route missing from its table gives an error.
 */
#include "native/platform/fakes/fake_local_network.h"

namespace ferrowyn {

OsResult<uint16_t> FakeLocalNetwork::LoopbackPort(uint16_t preferred) {
  std::lock_guard lock(mutex_);
  if (loopback_port_) {
    return *loopback_port_;
  }
  return OsResult<uint16_t>::Ok(preferred != 0 ? preferred : uint16_t{49152});
}

OsResult<bool> FakeLocalNetwork::ListenerOwnedBy(uint32_t process_id, uint16_t port) {
  std::lock_guard lock(mutex_);
  // Uses the count from before this call, and counts queries that are made to fail as well.
  const int call = listener_queries_++;
  if (listener_error_ != 0) {
    return OsResult<bool>::Fail(listener_error_);
  }
  auto found = listeners_.find({process_id, port});
  return OsResult<bool>::Ok(found != listeners_.end() && call >= found->second);
}

OsResult<uint32_t> FakeLocalNetwork::AdapterIndexIfUp(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto found = adapters_.find(name);
  return found != adapters_.end() ? found->second : OsResult<uint32_t>::Fail(win::kNotFound);
}

OsResult<uint32_t> FakeLocalNetwork::BestRouteInterface(const std::string& ipv4) {
  std::lock_guard lock(mutex_);
  auto found = routes_.find(ipv4);
  return found != routes_.end() ? found->second
                                : OsResult<uint32_t>::Fail(win::kNetworkUnreachable);
}

void FakeLocalNetwork::SetLoopbackPort(std::optional<OsResult<uint16_t>> result) {
  std::lock_guard lock(mutex_);
  loopback_port_ = std::move(result);
}

void FakeLocalNetwork::AddListener(uint32_t process_id, uint16_t port, int after_calls) {
  std::lock_guard lock(mutex_);
  // Stored as an absolute count. With 3 queries already made and after_calls 2 the threshold is 5:
  // the next two questions (counts 3 and 4) answer false, and the one after them answers true.
  listeners_[{process_id, port}] = listener_queries_ + after_calls;
}

void FakeLocalNetwork::FailListenerQueriesWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  listener_error_ = error;
}

void FakeLocalNetwork::SetAdapter(const std::string& name, OsResult<uint32_t> index) {
  std::lock_guard lock(mutex_);
  adapters_.insert_or_assign(name, std::move(index));
}

void FakeLocalNetwork::SetRoute(const std::string& ipv4, OsResult<uint32_t> interface_index) {
  std::lock_guard lock(mutex_);
  routes_.insert_or_assign(ipv4, std::move(interface_index));
}

int FakeLocalNetwork::listener_queries() {
  std::lock_guard lock(mutex_);
  return listener_queries_;
}

}  // namespace ferrowyn

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "native/platform/named_objects.h"

namespace ferrowyn {

// Named mutexes and events kept in memory, with an "other process" that a test can make hold,
// release or abandon a mutex, and scripted failures. Waits never block: a mutex held elsewhere
// times out at once, unless it is to be released within the wait's time. Events wrap real unnamed events, so WaitAny works on them. Thread-safe.
class FakeNamedObjects : public NamedObjects {
 public:
  FakeNamedObjects();
  ~FakeNamedObjects() override;

  OsResult<NamedMutexCreation> CreateNamedMutex(const std::string& name,
                                                bool initial_owner) override;
  OsResult<std::unique_ptr<NamedEvent>> CreateNamedEvent(const std::string& name) override;
  OsResult<std::unique_ptr<NamedEvent>> OpenNamedEvent(const std::string& name) override;

  // The next CreateNamedMutex / CreateNamedEvent / OpenNamedEvent fails with error.
  void FailNextMutexCreate(uint32_t error);
  void FailNextEventCreate(uint32_t error);
  void FailNextEventOpen(uint32_t error);
  // Another process takes the mutex (it must be free), gives it back, or ends while owning it.
  bool HoldElsewhere(const std::string& name);
  void ReleaseElsewhere(const std::string& name);
  void AbandonElsewhere(const std::string& name);
  // The other process that holds the mutex gives it back delay_ms after a wait for it begins:
  // a wait of at least delay_ms obtains it, a shorter one times out.
  void ReleaseElsewhereAfter(const std::string& name, uint32_t delay_ms);
  // True while an object of this program owns the mutex.
  bool IsOwnedHere(const std::string& name);
  // Another process sets an existing event. False when there is none.
  bool SetEventElsewhere(const std::string& name);
  bool EventExists(const std::string& name);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ferrowyn

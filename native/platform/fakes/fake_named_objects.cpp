/*
 * Simulates named mutexes and events in one shared table of names. Each object handed out keeps
 * the name and a shared pointer to that table, and looks up its mutex there on every wait and
 * release, so objects with the same name compete for one entry. The methods ending in Elsewhere
 * edit the same entries to play the other process. One lock guards the table, and a wait decides
 * its result at once from the entry's state.
 */
#include "native/platform/fakes/fake_named_objects.h"

#include <utility>

#include "native/platform/event.h"

namespace ferrowyn {

// Held by shared_ptr from FakeNamedObjects and from each mutex and event object, so those objects
// may outlive the FakeNamedObjects that made them.
struct FakeNamedObjects::State {
  struct Mutex {
    const void* owner = nullptr;  // the owning object of this program
    bool held_elsewhere = false;
    // While set, a wait with at least this time-out ends the other process's hold.
    std::optional<uint32_t> released_elsewhere_after_ms;
    bool abandoned = false;
  };
  std::mutex lock;
  std::map<std::string, Mutex> mutexes;
  std::map<std::string, std::shared_ptr<Event>> events;
  // The three scripted errors are used up by the next matching call.
  std::optional<uint32_t> fail_mutex_create;
  std::optional<uint32_t> fail_event_create;
  std::optional<uint32_t> fail_event_open;
};

namespace {

using State = FakeNamedObjects::State;

// One handle to a named mutex. Ownership belongs to the object, not to a thread: a second object
// with the same name times out while this one owns the mutex, even on the same thread.
class FakeMutex final : public NamedMutex {
 public:
  FakeMutex(std::shared_ptr<State> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {}
  ~FakeMutex() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto& mutex = state_->mutexes[name_];
    // Destroying the owner without a matching Release frees the mutex but marks it abandoned,
    // which the next successful wait reports.
    if (mutex.owner == this) {
      mutex.owner = nullptr;
      mutex.abandoned = true;
    }
  }

  MutexWaitResult Wait(uint32_t timeout_ms) override {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto& mutex = state_->mutexes[name_];
    // The owner may wait again without blocking; each such wait needs its own Release before the
    // mutex becomes free.
    if (mutex.owner == this) {
      ++recursion_;
      return MutexWaitResult::kAcquired;
    }
    // Plays the scheduled release without any real delay. With a delay of 300, a wait of 500
    // clears the hold and goes on to take the mutex below, while a wait of 200 times out and
    // leaves the schedule in place.
    if (mutex.held_elsewhere && mutex.released_elsewhere_after_ms &&
        timeout_ms >= *mutex.released_elsewhere_after_ms) {
      mutex.held_elsewhere = false;
      mutex.released_elsewhere_after_ms.reset();
    }
    if (mutex.owner != nullptr || mutex.held_elsewhere) return MutexWaitResult::kTimeout;
    mutex.owner = this;
    recursion_ = 1;
    // Reading the flag also clears it, so abandonment is reported to one acquirer only. The mutex
    // is owned in both cases and must be released.
    return std::exchange(mutex.abandoned, false) ? MutexWaitResult::kAbandoned
                                                 : MutexWaitResult::kAcquired;
  }

  OsStatus Release() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto& mutex = state_->mutexes[name_];
    if (mutex.owner != this) return OsStatus::Fail(win::kNotOwner);
    // The owner's count is at least 1 here, so the decrement cannot wrap below zero.
    if (--recursion_ == 0) mutex.owner = nullptr;
    return OsStatus::Ok();
  }

  bool IsOwned() const override { return recursion_ > 0; }

  // Sets only the object's own count; CreateNamedMutex sets the matching owner entry under the
  // state lock.
  void TakeInitially() { recursion_ = 1; }

 private:
  std::shared_ptr<State> state_;
  std::string name_;
  uint32_t recursion_ = 0;
};

// One handle to a named event. Handles with the same name share the underlying event, so a Set
// through one is seen through the others.
class FakeEvent final : public NamedEvent {
 public:
  FakeEvent(std::shared_ptr<State> state, std::string name, std::shared_ptr<Event> event,
            bool creator)
      : state_(std::move(state)),
        name_(std::move(name)),
        event_(std::move(event)),
        creator_(creator) {}
  ~FakeEvent() override {
    // Only the creator's handle removes the name. Opened handles keep the event itself alive and
    // usable, but after this OpenNamedEvent no longer finds it.
    if (!creator_) return;
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->events.erase(name_);
  }
  NativeWaitHandle WaitHandle() const override { return event_->WaitHandle(); }
  OsStatus Set() override { return event_->Set(); }
  OsStatus Reset() override { return event_->Reset(); }
  bool IsSignalled() const override { return event_->IsSignalled(); }

 private:
  std::shared_ptr<State> state_;
  std::string name_;
  std::shared_ptr<Event> event_;
  bool creator_;
};

}  // namespace

FakeNamedObjects::FakeNamedObjects() : state_(std::make_shared<State>()) {}
FakeNamedObjects::~FakeNamedObjects() = default;

OsResult<NamedMutexCreation> FakeNamedObjects::CreateNamedMutex(const std::string& name,
                                                                bool initial_owner) {
  using Result = OsResult<NamedMutexCreation>;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (auto error = std::exchange(state_->fail_mutex_create, std::nullopt)) {
    return Result::Fail(*error);
  }
  auto& mutex = state_->mutexes[name];
  auto object = std::make_unique<FakeMutex>(state_, name);
  NamedMutexCreation creation;
  // Judged by the mutex's present state, not by whether the name was used before: a known name
  // that is free and not abandoned counts as new. When it is not new, initial_owner has no effect
  // and the caller must Wait to own the mutex.
  creation.created_new = mutex.owner == nullptr && !mutex.held_elsewhere && !mutex.abandoned;
  if (creation.created_new && initial_owner) {
    mutex.owner = object.get();
    object->TakeInitially();
  }
  creation.mutex = std::move(object);
  return Result::Ok(std::move(creation));
}

OsResult<std::unique_ptr<NamedEvent>> FakeNamedObjects::CreateNamedEvent(const std::string& name) {
  using Result = OsResult<std::unique_ptr<NamedEvent>>;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (auto error = std::exchange(state_->fail_event_create, std::nullopt)) {
    return Result::Fail(*error);
  }
  // A second create is refused rather than opening the existing event.
  if (state_->events.count(name) != 0) return Result::Fail(win::kAlreadyExists);
  auto event = Event::Create(Event::ResetMode::kManual);
  if (!event) return Result::Fail(event.error());
  std::shared_ptr<Event> shared = std::move(event).value();
  state_->events[name] = shared;
  return Result::Ok(std::make_unique<FakeEvent>(state_, name, shared, true));
}

OsResult<std::unique_ptr<NamedEvent>> FakeNamedObjects::OpenNamedEvent(const std::string& name) {
  using Result = OsResult<std::unique_ptr<NamedEvent>>;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (auto error = std::exchange(state_->fail_event_open, std::nullopt)) {
    return Result::Fail(*error);
  }
  auto it = state_->events.find(name);
  if (it == state_->events.end()) return Result::Fail(win::kFileNotFound);
  return Result::Ok(std::make_unique<FakeEvent>(state_, name, it->second, false));
}

void FakeNamedObjects::FailNextMutexCreate(uint32_t error) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->fail_mutex_create = error;
}

void FakeNamedObjects::FailNextEventCreate(uint32_t error) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->fail_event_create = error;
}

void FakeNamedObjects::FailNextEventOpen(uint32_t error) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->fail_event_open = error;
}

bool FakeNamedObjects::HoldElsewhere(const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  auto& mutex = state_->mutexes[name];
  if (mutex.owner != nullptr || mutex.held_elsewhere) return false;
  mutex.held_elsewhere = true;
  mutex.released_elsewhere_after_ms.reset();
  // The other process takes over an abandoned mutex, so a later wait here no longer reports it.
  // The line above likewise drops any earlier schedule, so ReleaseElsewhereAfter must be called
  // after HoldElsewhere.
  mutex.abandoned = false;
  return true;
}

void FakeNamedObjects::ReleaseElsewhere(const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->mutexes[name].held_elsewhere = false;
}

void FakeNamedObjects::ReleaseElsewhereAfter(const std::string& name, uint32_t delay_ms) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->mutexes[name].released_elsewhere_after_ms = delay_ms;
}

void FakeNamedObjects::AbandonElsewhere(const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  auto& mutex = state_->mutexes[name];
  // Only a hold by the other process can be abandoned this way; a free mutex or one owned here is
  // left as it is.
  if (!mutex.held_elsewhere) return;
  mutex.held_elsewhere = false;
  mutex.abandoned = true;
}

bool FakeNamedObjects::IsOwnedHere(const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  // Uses find so that asking about an unknown name does not add an entry.
  auto it = state_->mutexes.find(name);
  return it != state_->mutexes.end() && it->second.owner != nullptr;
}

bool FakeNamedObjects::SetEventElsewhere(const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  auto it = state_->events.find(name);
  return it != state_->events.end() && it->second->Set().ok();
}

bool FakeNamedObjects::EventExists(const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->events.count(name) != 0;
}

}  // namespace ferrowyn

/*
 * Keeps timers in a multimap ordered by due time, measured from the clock's start, and runs them
 * from inside advance(). Each returned handle shares the map weakly: destroying it cancels a
 * pending timer, and it may outlive the clock.
 */
#include "ui/core/testing/fake_clock.h"

namespace ferrowyn::ui::testing {
namespace {

// A template because FakeClock::State is private and cannot be named here. A timer that has fired
// is already out of the map, so its destructor finds nothing to erase.
template <typename State>
class FakeTimer final : public ClockTimer {
 public:
  FakeTimer(std::weak_ptr<State> state, int id) : _state(std::move(state)), _id(id) {}
  ~FakeTimer() override {
    if (auto state = _state.lock()) {
      for (auto it = state->timers.begin(); it != state->timers.end(); ++it) {
        if (it->second.first == _id) {
          state->timers.erase(it);
          break;
        }
      }
    }
  }

 private:
  std::weak_ptr<State> _state;
  int _id;
};

}  // namespace

FakeClock::FakeClock(QDateTime start)
    : _start(std::move(start)), _state(std::make_shared<State>()) {}

QDateTime FakeClock::nowUtc() const { return _start.addMSecs(_state->elapsed.count()); }

std::unique_ptr<ClockTimer> FakeClock::startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> onFire) {
  const int id = ++_state->nextId;
  _state->timers.emplace(_state->elapsed + delay, std::make_pair(id, std::move(onFire)));
  return std::make_unique<FakeTimer<State>>(_state, id);
}

void FakeClock::advance(std::chrono::milliseconds by) {
  const auto target = _state->elapsed + by;
  while (!_state->timers.empty() && _state->timers.begin()->first <= target) {
    // The entry leaves the map before its callback runs, so the callback may start or cancel
    // timers. When advancing 10 ms, a timer due at 4 that starts a 3 ms one sees it fire at 7.
    auto node = _state->timers.extract(_state->timers.begin());
    _state->elapsed = node.key();
    node.mapped().second();
  }
  _state->elapsed = target;
}

int FakeClock::pendingTimers() const { return static_cast<int>(_state->timers.size()); }

}  // namespace ferrowyn::ui::testing

/*
 * Passes the frames of one source on to its subscribers and keeps a clock that stands still while
 * the source is stopped. Subscribing, unsubscribing and the lifecycle and motion signals all lead
 * to _update(), which alone decides whether the source runs. _onFrame() calls the subscribers and
 * may then hold the source back until the earliest time they asked for.
 */
#include "ui/core/animation/ticker.h"

#include <algorithm>
#include <vector>

#include "ui/core/lifecycle/app_lifecycle.h"
#include "ui/core/lifecycle/motion_settings.h"

namespace ferrowyn::ui {

Ticker::Subscription::Subscription(Subscription&& other) noexcept
    : _ticker(std::move(other._ticker)), _id(std::exchange(other._id, 0)) {
  other._ticker = nullptr;
}

Ticker::Subscription& Ticker::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Ends the subscription held so far; otherwise its callback would stay registered with no
    // handle left to end it.
    reset();
    _ticker = std::move(other._ticker);
    other._ticker = nullptr;
    _id = std::exchange(other._id, 0);
  }
  return *this;
}

void Ticker::Subscription::reset() {
  if (_ticker && _id != 0) _ticker->_unsubscribe(_id);
  _ticker = nullptr;
  _id = 0;
}

void Ticker::Subscription::noFrameBefore(std::chrono::nanoseconds time) {
  if (_ticker && _id != 0) _ticker->_noFrameBefore(_id, time);
}

Ticker::Ticker(AppLifecycle& lifecycle, MotionSettings& motion,
               std::unique_ptr<FrameSource> frames, QObject* parent)
    : QObject(parent), _lifecycle(lifecycle), _motion(motion), _frames(std::move(frames)) {
  _pausedSince = _frames->now();
  connect(&_lifecycle, &AppLifecycle::resumedChanged, this, [this] {
    _update();
    emit gatesChanged();
  });
  connect(&_motion, &MotionSettings::changed, this, [this] {
    _update();
    emit gatesChanged();
  });
}

Ticker::~Ticker() { _frames->stop(); }

Ticker::Subscription Ticker::subscribe(OnFrame onFrame) {
  const int id = ++_nextId;
  _subscribers.emplace(id, std::make_shared<const OnFrame>(std::move(onFrame)));
  _update();
  // A new subscriber wants the next frame, whatever the others said.
  if (_frames->isRunning()) _frames->holdFramesUntil(_frames->now());
  return Subscription(this, id);
}

void Ticker::_unsubscribe(int id) {
  _subscribers.erase(id);
  // Dropped along with the subscriber, because _onFrame() compares the sizes of the two maps.
  _wantedAfter.erase(id);
  _update();
}

void Ticker::_noFrameBefore(int id, std::chrono::nanoseconds time) {
  if (_subscribers.count(id) != 0) _wantedAfter[id] = time;
}

std::chrono::nanoseconds Ticker::now() const {
  // While stopped, time stays at the moment of the pause. Paused at 10 s and restarted at 14 s,
  // _paused grows by 4 s, so now() goes on from 10 s.
  const auto sourceNow = _frames->isRunning() ? _frames->now() : _pausedSince;
  return sourceNow - _paused;
}

bool Ticker::isResumed() const { return _lifecycle.isResumed(); }
bool Ticker::tickerModeEnabled() const { return _motion.tickerModeEnabled(); }
bool Ticker::animationsDisabled() const { return _motion.animationsDisabled(); }

void Ticker::_update() {
  const bool shouldRun = !_subscribers.empty() && isResumed() && tickerModeEnabled() &&
                         !animationsDisabled();
  if (shouldRun == _frames->isRunning()) return;
  if (shouldRun) {
    _paused += _frames->now() - _pausedSince;
    _frames->start([this] { _onFrame(); });
  } else {
    _pausedSince = _frames->now();
    _frames->stop();
  }
}

void Ticker::_onFrame() {
  const auto time = now();
  // A wish to wait holds for one frame; a subscriber has to repeat it in each call.
  _wantedAfter.clear();
  // A subscriber may end its own or another subscription, or add one, while being called.
  std::vector<int> ids;
  ids.reserve(_subscribers.size());
  for (const auto& [id, onFrame] : _subscribers) ids.push_back(id);
  for (int id : ids) {
    // A callback may have closed a gate or ended the last subscription; the rest then get no call.
    if (!_frames->isRunning()) return;
    auto it = _subscribers.find(id);
    // Ended by an earlier callback in this frame. One added meanwhile is not in ids and waits for
    // the next frame.
    if (it == _subscribers.end()) continue;
    const auto onFrame = it->second;  // the call may erase the entry
    (*onFrame)(time);
  }
  // Frames are held only if every subscriber asked for it; a single one without a wish keeps the
  // usual pace. A running source implies a subscriber, so the map is not empty below.
  if (!_frames->isRunning() || _wantedAfter.size() != _subscribers.size()) return;
  auto earliest = _wantedAfter.begin()->second;
  for (const auto& [id, wanted] : _wantedAfter) earliest = std::min(earliest, wanted);
  // Back from the ticker's time to the source's: with 4 s paused, 12 s here is 16 s there.
  _frames->holdFramesUntil(earliest + _paused);
}

}  // namespace ferrowyn::ui

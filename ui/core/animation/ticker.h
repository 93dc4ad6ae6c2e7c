#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "ui/core/animation/frame_source.h"

namespace ferrowyn::ui {

class AppLifecycle;
class MotionSettings;

// The one frame clock of the application. Animated views subscribe and get called once per
// frame with the ticker's time. Frames run only while at least one subscription exists, the
// app is resumed, ticker mode is on and animations are not disabled; otherwise the timer is
// stopped and nothing is called, so a settled window costs nothing.
//
// The ticker's time stands still while frames are paused, so an animation that was running
// continues where it stopped instead of jumping over the pause.
//
//   _frames = ticker.subscribe([this](std::chrono::nanoseconds now) { _advance(now); });
//   ...
//   _frames.reset();  // or let the subscription go with its owner
class Ticker : public QObject {
  Q_OBJECT

 public:
  using OnFrame = std::function<void(std::chrono::nanoseconds now)>;

  // Ends its subscription when destroyed or reset; safe to outlive the ticker.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset();
    bool isActive() const { return _ticker != nullptr && _id != 0; }
    // Called from its frame: this subscriber wants no frame before `time` (the ticker's time).
    // Holds for that frame only; while every subscriber says so, the frames between are left
    // out and the window thread sleeps.
    void noFrameBefore(std::chrono::nanoseconds time);

   private:
    friend class Ticker;
    Subscription(Ticker* ticker, int id) : _ticker(ticker), _id(id) {}
    QPointer<Ticker> _ticker;
    int _id = 0;
  };

  Ticker(AppLifecycle& lifecycle, MotionSettings& motion,
         std::unique_ptr<FrameSource> frames = makeTimerFrameSource(), QObject* parent = nullptr);
  ~Ticker() override;

  [[nodiscard]] Subscription subscribe(OnFrame onFrame);

  // The ticker's time: it advances only while frames run.
  std::chrono::nanoseconds now() const;
  bool isRunning() const { return _frames->isRunning(); }
  int subscriberCount() const { return static_cast<int>(_subscribers.size()); }

  // The gates, for views that react to them (for example to show a final picture at once).
  bool isResumed() const;
  bool tickerModeEnabled() const;
  bool animationsDisabled() const;

 signals:
  // One of the three gates changed (not the subscriber count).
  void gatesChanged();

 private:
  void _unsubscribe(int id);
  void _noFrameBefore(int id, std::chrono::nanoseconds time);
  void _update();
  void _onFrame();

  AppLifecycle& _lifecycle;
  MotionSettings& _motion;
  std::unique_ptr<FrameSource> _frames;
  std::map<int, std::shared_ptr<const OnFrame>> _subscribers;
  // For the frame being delivered: when each subscriber that said so wants its next one.
  std::map<int, std::chrono::nanoseconds> _wantedAfter;
  int _nextId = 0;
  // Frame-source time spent paused, and when the present pause began.
  std::chrono::nanoseconds _paused{0};
  std::chrono::nanoseconds _pausedSince{0};
};

}  // namespace ferrowyn::ui

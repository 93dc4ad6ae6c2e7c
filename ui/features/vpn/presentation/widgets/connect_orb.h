#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ui/core/animation/ticker.h"
#include "ui/features/vpn/domain/tunnel_state.h"
#include "ui/features/vpn/presentation/widgets/boat_water_model.h"
#include "ui/features/vpn/presentation/widgets/connect_orb_painter.h"
#include "ui/features/vpn/presentation/widgets/what_lies_beneath.h"

namespace ferrowyn::ui {

// The home page's round connect button: a paper-white orb with an ink boat on moving water.
// The water rises and the boat grows while a connection is made, the pointer makes ripples on
// the water, a press shrinks the orb. It updates at most every 32 ms, from the app's Ticker,
// and only while it animates: not in error, not while the app is in the background or its window
// is hidden or minimised, ticker mode is off or animations are disabled (then it shows its final
// picture at once).
//
// To assistive technology it is a push button named "澜帆连接" whose value is its headline;
// mouse, Space/Enter and the accessibility press action all tap it. While taps do not reach
// the action it reads as disabled but keeps the keyboard, and a ring marks the keyboard on it.
class ConnectOrb : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 240;
  using TapAction = std::function<void()>;

  explicit ConnectOrb(Ticker& ticker, TunnelState state = TunnelState::idle,
                      QWidget* parent = nullptr);
  ~ConnectOrb() override;

  void setTunnelState(TunnelState state);
  void setReconnecting(bool reconnecting);
  // An empty action makes the orb ignore taps.
  void setTapAction(TapAction action);

  TunnelState tunnelState() const { return _state; }
  QString headline() const;
  QColor tint() const { return _tint; }
  // Whether taps reach the action: never without one; in a busy state only while reconnecting.
  bool isTapEnabled() const;
  bool isAnimating() const;
  bool isClockRunning() const { return _clock.isActive(); }
  double progress() const { return _progress; }
  double pressLevel() const { return _press; }
  double elapsed() const { return _elapsed; }
  const BoatWaterModel& water() const { return _model; }
  // The square the picture fills, centred in the widget.
  QRect drawingRect() const;

  // The tap as every input delivers it: calls the action while taps are enabled.
  void activate();

  // Once it has seen what lies beneath it on an opaque window, the orb lays that itself and is
  // opaque: the window stops painting beneath it for its frames. Whoever paints beneath must
  // say when that changes, before the repaint; moves, resizes and exposures it sees itself.
  void lookBeneathAgain();
  bool laysWhatLiesBeneath() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

  QSize sizeHint() const override { return {kSize, kSize}; }
  QSize minimumSizeHint() const override { return {120, 120}; }

  static QColor tintFor(TunnelState state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // The headline's font at a drawing size, and the height of its line.
  struct HeadlineFont {
    int side = -1;
    QFont font;
    int lineHeight = 0;
  };
  // The area a frame changed in, worked out when it was asked for.
  struct NextArea {
    ConnectOrbPainter painter;
    QSize canvas;
    QRegion area;
  };

  void _syncClock();
  void _tick(std::chrono::nanoseconds now);
  void _disturb(QPointF position, bool pressed = false);
  void _setPressTarget(double target);
  void _refreshEnabled();
  void _announce();
  void _repaintIfChanged();
  // Brings the kept frame up to this one, drawing anew only what changed: gives that area.
  QRegion _drawFrame(const ConnectOrbPainter& orb, QSize canvas);
  ConnectOrbPainter _painter() const;
  const HeadlineFont& _headlineFont(int side);
  void _paintHeadline(QPainter& painter, const QRect& square, const QRegion& region);
  // The keyboard's mark around the orb, only while the keyboard is on it.
  static QRectF _focusRing(const QRect& square);
  void _paintFocusMark(QPainter& painter, const QRect& square);
  void _updateFocusMark();
  QImage* _windowPicture(QPoint* origin) const;
  void _forgetBeneath();

  Ticker& _ticker;
  Ticker::Subscription _clock;
  std::optional<std::chrono::nanoseconds> _lastTick;
  std::optional<QPointF> _lastPointer;

  TunnelState _state;
  bool _reconnecting = false;
  TapAction _onTap;
  // isTapEnabled() as the widget last showed it.
  bool _tapsReach = true;

  double _elapsed = 0;
  double _progress = 0;
  double _progressStart = 0;
  double _progressTarget = 0;
  double _transitionTime = 0;
  double _press = 0;
  double _pressTarget = 0;
  QColor _tint;
  QColor _fromTint;
  QColor _targetTint;
  double _tintTime = 0;
  bool _resumed = true;
  bool _tickerModeEnabled = true;
  bool _animationsDisabled = false;
  // False between a hide (its window hidden or minimised) and the next show.
  bool _shown = true;

  BoatWaterModel _model;
  std::shared_ptr<const BoatWaterSnapshot> _snapshot;
  std::optional<ConnectOrbPainter> _painted;
  std::optional<NextArea> _nextArea;
  ConnectOrbLayers _layers;
  // The last frame drawn, at the drawing's size.
  QImage _frame;
  QString _announcedHeadline;
  HeadlineFont _headline;
  WhatLiesBeneath _beneath;
  // Told since the last paint that what lies beneath changed.
  bool _beneathChanging = false;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QWidget>
#include <memory>

#include "ui/core/animation/animation_controller.h"
#include "ui/core/animation/curved_value.h"
#include "ui/shared/background/shanshui_painter.h"

namespace ferrowyn::ui {

class ShanshuiStillBuilder;
class Ticker;

// The ink landscape behind the pages. Still and pale while inactive; while `active` (the home
// page sets it while connected) it becomes clear over 1.5 s with birds and water moving in a
// 12 s loop, and fades back over 0.9 s when it ends, after which the loop stops. Turning round
// mid-way continues from where it is. It freezes while the app is in the background, its window
// is hidden or minimised, or ticker mode is off; with animations disabled it shows its final picture at once (clear when active,
// pale otherwise) and nothing moves. It repaints only when clarity or phase changes, and when
// only the phase changes, only where the birds and water lines are; settled, it costs nothing.
// It ignores the mouse.
class ShanshuiBackground : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kRevealDuration{1500};
  static constexpr std::chrono::milliseconds kFadeDuration{900};
  static constexpr std::chrono::milliseconds kLifeLoop{12000};
  // How long a landscape built ahead takes to come up over its paper.
  static constexpr std::chrono::milliseconds kAppearDuration{240};

  explicit ShanshuiBackground(Ticker& ticker, bool active = false, QWidget* parent = nullptr);
  ~ShanshuiBackground() override;

  // From now on the still pictures are built on a worker thread, never in a paint: until they
  // are there for the present size the bare paper shows, then the landscape comes up over it in
  // kAppearDuration (at once where it was never shown without it, or with animations off).
  // Starts building for `expected`, the size the view is about to get, right away. Hidden
  // itself or with its page (not with its window), it keeps no picture until shown again.
  void buildAhead(QSize expected, qreal devicePixelRatio);
  // Whether the whole landscape (not only its paper) shows at the present size.
  bool isLandscapeShown() const;
  // Whether the pale (c = 0) or the clear (c = 1) still picture is kept for the present size.
  bool holdsPicture(bool clear) const;

  void setActive(bool active);
  bool isActive() const { return _active; }

  // What the next paint shows: clarity c (0..1) and life phase p (0..1).
  double clarity() const { return _shownClarity; }
  double phase() const { return _shownPhase; }
  bool isMoving() const { return _reveal.isAnimating() || _life.isAnimating(); }
  bool isLifeRunning() const { return _life.isAnimating(); }

 signals:
  // What it shows changed in `area` (its own coordinates), before that is repainted. A view
  // over it that lays the part it covers itself looks at it again.
  void pictureChanged(const QRegion& area);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _requestPictures();
  void _onBuilt();
  bool _takeBuiltPictures();
  void _syncMotion();
  void _onRevealEnded();
  void _turn(bool towardsClear);
  bool _awaitsPicture(bool clear);
  void _onPictureBuilt();
  void _onValues();
  void _repaint(const QRegion& area);

  Ticker& _ticker;
  bool _active;
  AnimationController _reveal;
  CurvedValue _clarity;
  AnimationController _life;
  ShanshuiPainter _painter;
  // Only while built ahead.
  std::unique_ptr<ShanshuiStillBuilder> _builder;
  // Otherwise: builds the picture a reveal or fade starts with, before its first frame.
  std::unique_ptr<ShanshuiStillBuilder> _pictureBuilder;
  AnimationController _appear;
  bool _paperShown = false;
  // False between a hide (its window hidden or minimised) and the next show.
  bool _shown = true;
  double _shownClarity = 0;
  double _shownPhase = 0;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QObject>
#include <QPointer>

#include "ui/core/animation/animation_controller.h"
#include "ui/core/animation/curves.h"

namespace ferrowyn::ui {

// A controller's value shaped by one curve on the way up and another on the way down. The curve
// of a run is kept until the controller settles at 0 or 1, so turning round mid-way continues
// on the same curve and the shaped value never jumps.
//
//   CurvedValue clarity{reveal, curves::easeOutCubic, curves::easeInCubic};
//   painter.setClarity(clarity.value());
class CurvedValue : public QObject {
  Q_OBJECT

 public:
  CurvedValue(AnimationController& controller, Curve forwardCurve, Curve reverseCurve,
              QObject* parent = nullptr);

  double value() const;

 private:
  void _onStatus(AnimationStatus status);

  QPointer<AnimationController> _controller;
  Curve _forward;
  Curve _reverse;
  // The direction of the run in progress; dismissed or completed while settled.
  AnimationStatus _direction;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QSizeF>
#include <array>
#include <functional>
#include <memory>

#include "ui/features/vpn/presentation/widgets/boat_water_model.h"

class QPainter;

namespace ferrowyn::ui {

// What a frame of the orb can take from earlier frames: the paper face with its outline and
// highlight, and the glow at one of a few breathing levels, as pictures of the whole canvas; and
// while the water lies still, the water in front with the boat, cut to the face.
// Owned by the view that paints the frames.
class ConnectOrbLayers {
 public:
  const QImage& glow(QSize canvas, qreal devicePixelRatio, QColor tint, int breathLevel);
  const QImage& face(QSize canvas, qreal devicePixelRatio, QColor tint);

  // How the water stands, finely enough that the same means the same picture of it.
  struct StillWater {
    QSize canvas;
    qreal ratio = 0;
    QRgb tint = 0;
    double progress = 0;
    std::array<long, BoatWaterSnapshot::kSamples> heights{};
    long boatOffset = 0;
    long boatTilt = 0;
    bool operator==(const StillWater&) const = default;
  };
  // Whether the frame at `frameTime` takes the front water from its layer: when the water
  // stands as it stood the frame before. Moving water is drawn straight away instead. Decided
  // once a frame, so that every paint of one frame draws it the same way.
  bool frontFromLayer(double frameTime, const StillWater& still);
  // The front water with the boat and the foam while the water stands as `still`: drawn by
  // `draw` in design units for `area` of the canvas, which it covers from frontOrigin().
  const QImage& front(const StillWater& still, QRect area,
                      const std::function<void(QPainter&)>& draw);
  QPoint frontOrigin() const { return _frontOrigin; }

 private:
  struct Layer {
    QImage image;
    QSize canvas;
    qreal ratio = 0;
    QRgb tint = 0;
    int level = -1;
  };
  Layer _glow;
  Layer _face;
  QImage _front;
  QPoint _frontOrigin;
  StillWater _frontStill;
  double _frameTime = -1;
  bool _frontFromLayer = false;
  StillWater _lastStill;
};

// Draws one frame of the connect orb: glow, rings, the paper-white face and, clipped to it, the
// water with the ink boat, its reflection, foam and wake. Everything is laid out in a 280 x 280
// design space (orb centre at 140, 130) scaled to the canvas. A painter is made per frame; a new
// one needs painting only when shouldRepaint says its picture differs from the previous one.
class ConnectOrbPainter {
 public:
  static constexpr double kDesignSize = 280;
  static constexpr double kCentreX = 140;
  static constexpr double kCentreY = 130;
  static constexpr double kFaceRadius = 83;
  static constexpr double kWaterLeft = 57;
  static constexpr double kWaterWidth = 166;

  ConnectOrbPainter(QColor tint, double elapsed, double progress, double press, bool busy,
                    bool connected, std::shared_ptr<const BoatWaterSnapshot> water);

  // Paints the frame on a canvas of the given size. With layers, on a painter that only moves
  // by whole pixels and an orb that is not pressed, the still parts come from them; otherwise
  // everything is drawn anew.
  void paint(QPainter& painter, QSizeF size, ConnectOrbLayers* layers = nullptr) const;
  // The water snapshot counts by identity: each frame brings its own.
  bool shouldRepaint(const ConnectOrbPainter& previous) const;
  // Where on a canvas of the given size this frame can differ from the previous one.
  QRegion changedArea(const ConnectOrbPainter& previous, QSizeF size) const;

  // The water line in design units: 186 at rest, 152 when connected.
  static double waterLine(double progress) { return 186 - 34 * progress; }
  // The glow is kept at this many steps of its breathing, and the outer ring at the colour
  // it is drawn in: finer steps would not change a pixel.
  static constexpr int kBreathLevels = 8;

  // The still parts alone, as the layers keep them.
  static void paintGlow(QPainter& painter, QColor tint, double radius);
  static void paintFace(QPainter& painter, QColor tint);
  static void paintHighlight(QPainter& painter);

 private:
  double _breathing() const;
  int _breathLevel() const;
  bool _pressed() const;
  // The band, in design units, that the water, the boat and its wake can cover.
  QRectF _waterBand() const;
  void _paintRings(QPainter& painter, double breathing) const;
  void _paintBusyArc(QPainter& painter) const;
  // With layers, the still part of the water comes from them.
  void _paintClippedWater(QPainter& painter, ConnectOrbLayers* layers) const;
  void _paintBackWater(QPainter& painter) const;
  void _paintFront(QPainter& painter) const;
  QPainterPath _wake(int k) const;
  void _paintWake(QPainter& painter, int k, const QPainterPath& wake) const;
  const BoatWaterSnapshot::Row& _heights() const;
  ConnectOrbLayers::StillWater _stillWater(QSize canvas, qreal ratio) const;
  void _paintBoat(QPainter& painter, double opacity) const;

  QColor _tint;
  double _elapsed;
  double _progress;
  double _press;
  bool _busy;
  bool _connected;
  std::shared_ptr<const BoatWaterSnapshot> _water;
};

}  // namespace ferrowyn::ui

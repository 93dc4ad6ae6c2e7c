#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSizeF>
#include <memory>

#include "ui/features/vpn/presentation/widgets/boat_water_model.h"

class QPainter;

namespace ferrowyn::ui {

// What a frame of the orb can take from earlier frames: the paper face with its outline and
// highlight, and the glow at one of a few breathing levels, as pictures of the whole canvas.
// Owned by the view that paints the frames.
class ConnectOrbLayers {
 public:
  const QImage& glow(QSize canvas, qreal devicePixelRatio, QColor tint, int breathLevel);
  const QImage& face(QSize canvas, qreal devicePixelRatio, QColor tint);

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
  void _paintClippedWater(QPainter& painter) const;
  void _paintWater(QPainter& painter) const;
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

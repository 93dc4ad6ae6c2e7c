#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <array>
#include <memory>
#include <unordered_map>

class QPainter;

namespace ferrowyn::ui {

// Paints the ink landscape at clarity c and life phase p, at the painter's opacity. What does not move (sky, ridges, mist,
// water, shore, trees, reflection) is painted and blurred once per canvas size into two cached
// pictures, the pale one (c = 0) and the clear one (c = 1); a frame shows the pale picture with
// the clear one over it at opacity c, then draws what moves: birds and water lines, as small
// pictures of their strokes made once (a bird's for each of 33 wing heights and each half-pixel
// position), since stroking thin curves anew on every frame costs more than the whole blit.
class ShanshuiPainter {
 public:
  ShanshuiPainter();
  ~ShanshuiPainter();
  ShanshuiPainter(const ShanshuiPainter&) = delete;
  ShanshuiPainter& operator=(const ShanshuiPainter&) = delete;

  // Paints the part `area` (logical pixels) of a canvas of `size` at the device pixel ratio.
  // The first call for a size builds the cached picture it needs: the pale one while c < 1,
  // the clear one while c > 0 (so a settled landscape pays for one picture on a resize). A call
  // at c = 0 or c = 1 drops the other picture, unless it was handed in with adopt() or the
  // pictures are held.
  void paint(QPainter& painter, QSize size, qreal devicePixelRatio, double c, double p,
             const QRect& area);
  void paint(QPainter& painter, QSize size, qreal devicePixelRatio, double c, double p) {
    paint(painter, size, devicePixelRatio, c, p, QRect(QPoint(0, 0), size));
  }

  // Builds both cached pictures for the size now (paint() would build them on first use).
  void prepare(QSize size, qreal devicePixelRatio);

  // Off, paint() never builds a still picture itself: it shows the ones handed in with adopt()
  // and, while the pale one is missing, only the bare paper. On by default.
  void setBuildsPictures(bool builds);
  // Takes a still picture built elsewhere (ShanshuiStillBuilder) for the canvas of this size and
  // pixel ratio; pictures of another canvas are dropped.
  void adopt(QSize size, qreal devicePixelRatio, bool clear, const QImage& picture);
  bool hasPicture(QSize size, qreal devicePixelRatio, bool clear) const;
  // While a reveal or fade is under way, paint() drops no picture, even at an end; settle() ends
  // that and, at c = 0 or c = 1, drops the picture the landscape does not show.
  void holdPictures() { _held = true; }
  void settle(double c);
  // Drops every cached picture; the next paint() starts from nothing.
  void release() { _useSize(QSize(), 0); }
  // The bare paper under the landscape (its sky when still), over `area` of a canvas of `size`.
  static void paintPaper(QPainter& painter, QSize size, const QRect& area);
  // Where two frames of the same clarity can differ: around the birds and the water lines.
  static QRegion movingArea(QSize size);

 private:
  // A small picture of a moving stroke, laid at whole device pixels: `offset` is where its
  // top-left corner lies from the anchor.
  struct Sprite {
    QImage image;
    QPoint offset;
  };
  struct Washes;
  void _useSize(QSize size, qreal devicePixelRatio);
  void _makeWaterLines();
  const QImage& _picture(bool clear);
  void _drawBirds(QPainter& painter, double c, double p);
  void _drawWaterLines(QPainter& painter, double c, double p);
  const Sprite& _birdSprite(int bird, double halfSpan, int liftStep, int halfX, int halfY);
  void _dropUnshown(double c);

  std::unique_ptr<Washes> _washes;
  QImage _still;
  QImage _clear;
  std::array<Sprite, 4> _waterLines;
  std::unordered_map<int, Sprite> _birds;
  QSize _size;
  qreal _devicePixelRatio = 0;
  bool _buildsPictures = true;
  bool _held = false;
};

}  // namespace ferrowyn::ui

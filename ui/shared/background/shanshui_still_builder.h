#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <memory>

namespace ferrowyn::ui {

// Builds the landscape's still pictures for one canvas on a worker thread of its own pool:
// the pale one first, then the clear one when it is asked for. Only the canvas asked for last
// counts: a picture built for any other is dropped, never handed out. Destroying the builder
// abandons a build in flight: the worker stops at its next step and nothing of it arrives.
// GUI thread only; the pictures are the same as the ones ShanshuiPainter builds itself.
class ShanshuiStillBuilder : public QObject {
  Q_OBJECT

 public:
  explicit ShanshuiStillBuilder(QObject* parent = nullptr);
  ~ShanshuiStillBuilder() override;

  // Builds for the canvas unless it is built or being built already; `clear` adds the clear
  // picture (also when asked later for the same canvas).
  void build(QSize size, qreal devicePixelRatio, bool clear);
  // Builds the clear picture alone, for a view that has the pale one already.
  void buildClear(QSize size, qreal devicePixelRatio);

  QSize size() const { return _size; }
  qreal devicePixelRatio() const { return _devicePixelRatio; }
  // The canvas's pictures; null until they have arrived.
  const QImage& pale() const { return _pale; }
  const QImage& clear() const { return _clear; }
  bool isBuilding() const;
  // Drops the pictures and any build in flight: the next build() starts anew.
  void forget();
  // Waits until every builder's worker has finished; false when the time ran out first.
  static bool waitForBuilds(int msecs);

 signals:
  // A picture of the canvas asked for last has arrived.
  void built();

 private:
  struct Job;
  void _start(bool withPale, bool withClear);
  void _abandon();
  void _accept(const std::shared_ptr<Job>& job, bool clear, const QImage& picture);

  std::shared_ptr<Job> _job;
  QSize _size;
  qreal _devicePixelRatio = 0;
  QImage _pale;
  QImage _clear;
};

}  // namespace ferrowyn::ui

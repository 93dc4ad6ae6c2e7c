#include "ui/shared/background/shanshui_still_builder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <mutex>
#include <utility>

#include "ui/shared/background/shanshui_still.h"

namespace ferrowyn::ui {

// One build, shared by the builder and its worker. The mutex guards the fields below it.
struct ShanshuiStillBuilder::Job {
  QSize size;
  qreal devicePixelRatio = 0;
  std::mutex mutex;
  // Null once the builder has abandoned the job; held while a result is posted, so the builder
  // cannot go in between.
  ShanshuiStillBuilder* receiver = nullptr;
  bool pale = false;
  bool clear = false;
  bool finished = false;
};

namespace {

QThreadPool* g_buildPool = nullptr;

// Builds paint with the application's fonts and paint engine, so the last of them ends before
// the application takes those down (Qt's own pool is waited for too late for that).
void endBuilds() { delete std::exchange(g_buildPool, nullptr); }

// Builds have a pool of their own: Qt's global pool runs the raster engine's fills for the UI
// thread, which must never wait behind a build.
QThreadPool& buildPool() {
  if (!g_buildPool) {
    g_buildPool = new QThreadPool;
    qAddPostRoutine(endBuilds);
  }
  return *g_buildPool;
}

}  // namespace

bool ShanshuiStillBuilder::waitForBuilds(int msecs) { return buildPool().waitForDone(msecs); }

ShanshuiStillBuilder::ShanshuiStillBuilder(QObject* parent) : QObject(parent) {}

ShanshuiStillBuilder::~ShanshuiStillBuilder() { _abandon(); }

bool ShanshuiStillBuilder::isBuilding() const {
  if (!_job) return false;
  std::lock_guard lock(_job->mutex);
  return !_job->finished;
}

void ShanshuiStillBuilder::build(QSize size, qreal devicePixelRatio, bool clear) {
  if (size.isEmpty() || devicePixelRatio <= 0) return;
  if (size == _size && devicePixelRatio == _devicePixelRatio) {
    if (!clear || !_clear.isNull()) return;
    if (_job) {
      std::lock_guard lock(_job->mutex);
      if (_job->clear) return;
      if (!_job->finished) {
        _job->clear = true;  // the worker goes on to it after the pale one
        return;
      }
    }
    _start(false, true);
    return;
  }
  _abandon();
  _size = size;
  _devicePixelRatio = devicePixelRatio;
  _pale = _clear = QImage();
  _start(true, clear);
}

void ShanshuiStillBuilder::buildClear(QSize size, qreal devicePixelRatio) {
  if (size.isEmpty() || devicePixelRatio <= 0) return;
  if (size != _size || devicePixelRatio != _devicePixelRatio) {
    _abandon();
    _size = size;
    _devicePixelRatio = devicePixelRatio;
    _pale = _clear = QImage();
  }
  // For the same canvas, a pale picture built or under way is left alone.
  build(size, devicePixelRatio, true);
}

void ShanshuiStillBuilder::forget() {
  _abandon();
  _size = QSize();
  _devicePixelRatio = 0;
  _pale = _clear = QImage();
}

void ShanshuiStillBuilder::_start(bool withPale, bool withClear) {
  _abandon();
  auto job = std::make_shared<Job>();
  job->size = _size;
  job->devicePixelRatio = _devicePixelRatio;
  job->receiver = this;
  job->pale = withPale;
  job->clear = withClear;
  _job = job;
  buildPool().start([job] {
    // Posts under the lock: the receiver is alive while it is held. A receiver destroyed before
    // its queued call runs takes the call with it.
    auto deliver = [&job](bool clear, const QImage& picture) {
      std::lock_guard lock(job->mutex);
      if (job->receiver == nullptr) return false;
      ShanshuiStillBuilder* receiver = job->receiver;
      QMetaObject::invokeMethod(
          receiver, [receiver, job, clear, picture] { receiver->_accept(job, clear, picture); },
          Qt::QueuedConnection);
      return true;
    };
    auto wanted = [&job](bool clear) {
      std::lock_guard lock(job->mutex);
      const bool wants = job->receiver != nullptr && (clear ? job->clear : job->pale);
      // Deciding to stop and finishing are one step, so a late ask for the clear picture
      // either is seen here or starts a build of its own.
      if (!wants && clear) job->finished = true;
      return wants;
    };
    if (!wanted(false) && !wanted(true)) return;
    const shanshui::StillWashes washes = shanshui::stillWashes(job->size, job->devicePixelRatio);
    if (wanted(false)) {
      if (!deliver(false, shanshui::stillPicture(job->size, job->devicePixelRatio, 0, washes))) {
        std::lock_guard lock(job->mutex);
        job->finished = true;
        return;
      }
    }
    if (wanted(true)) {
      deliver(true, shanshui::stillPicture(job->size, job->devicePixelRatio, 1, washes));
      std::lock_guard lock(job->mutex);
      job->finished = true;
    }
  });
}

void ShanshuiStillBuilder::_abandon() {
  if (!_job) return;
  {
    std::lock_guard lock(_job->mutex);
    _job->receiver = nullptr;
  }
  _job.reset();
}

void ShanshuiStillBuilder::_accept(const std::shared_ptr<Job>& job, bool clear,
                                   const QImage& picture) {
  if (job != _job) return;  // for a canvas no longer wanted
  (clear ? _clear : _pale) = picture;
  emit built();
}

}  // namespace ferrowyn::ui

#include "ui/shared/widgets/pull_to_refresh_area.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ferrowyn::ui {

PullToRefreshArea::PullToRefreshArea(QWidget* parent) : QScrollArea(parent) {
  // It shows no mark and has no name of its own: no Tab stop. The keys that scroll it reach it
  // from the controls inside, and Tab to a control scrolls it into view.
  setFocusPolicy(Qt::NoFocus);
}

bool PullToRefreshArea::_atTop() const {
  return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

void PullToRefreshArea::_pull(int by) {
  _pulled += by;
  if (!_fired && _pulled >= kPullDistance) {
    // One refresh per pull; the pull has to be let go (or reversed) before the next.
    _fired = true;
    emit refreshRequested();
  }
}

void PullToRefreshArea::wheelEvent(QWheelEvent* event) {
  const int up = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
  // A burst of wheel steps is one pull; a pause or the end of a touchpad gesture ends it.
  if (!_lastWheel.isValid() || _lastWheel.elapsed() > kWheelPauseMs ||
      event->phase() == Qt::ScrollBegin) {
    _pulled = 0;
    _fired = false;
  }
  _lastWheel.start();
  if (up > 0 && _atTop()) {
    _pull(up);
    event->accept();
    return;
  }
  _pulled = 0;
  _fired = false;
  QScrollArea::wheelEvent(event);
}

bool PullToRefreshArea::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && _atTop()) {
        _dragStartY = qRound(mouse->position().y());
        _pulled = 0;
        _fired = false;
      }
      break;
    }
    case QEvent::MouseMove:
      if (_dragStartY) {
        const int dragged = qRound(static_cast<QMouseEvent*>(event)->position().y()) - *_dragStartY;
        _pull(dragged - _pulled);
      }
      break;
    case QEvent::MouseButtonRelease:
      _dragStartY.reset();
      _pulled = 0;
      _fired = false;
      break;
    default:
      break;
  }
  return QScrollArea::viewportEvent(event);
}

}  // namespace ferrowyn::ui

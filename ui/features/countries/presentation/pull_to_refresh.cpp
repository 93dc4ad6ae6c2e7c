/*
 * Watches the page's mouse events through an event filter, adds the refresh shortcut, and calls
 * one callback for both. _pressY holds the height of the left press and is empty when no pull can
 * fire. Events are observed and passed on, not consumed.
 */
#include "ui/features/countries/presentation/pull_to_refresh.h"

#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>

namespace ferrowyn::ui {

PullToRefresh::PullToRefresh(QWidget* page, std::function<void()> onRefresh)
    : QObject(page), _onRefresh(std::move(onRefresh)) {
  page->installEventFilter(this);
  auto* shortcut = new QShortcut(QKeySequence::Refresh, page);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { _onRefresh(); });
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) _pressY = qRound(press->globalPosition().y());
      break;
    }
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      if (_pressY && (move->buttons() & Qt::LeftButton) &&
          qRound(move->globalPosition().y()) - *_pressY > kPullDistance) {
        // Cleared before the callback: after a press at 100, the move to 173 fires (73 > 72) and
        // the rest of that drag does not.
        _pressY.reset();
        _onRefresh();
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      _pressY.reset();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ferrowyn::ui

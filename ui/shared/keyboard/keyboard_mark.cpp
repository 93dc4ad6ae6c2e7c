#include "ui/shared/keyboard/keyboard_mark.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <limits>
#include <utility>

namespace ferrowyn::ui {
namespace {

QPoint centreInWindow(const QWidget* widget) {
  return widget->mapTo(widget->window(), widget->rect().center());
}

// Every scroll area around the control shows it.
void scrollIntoView(QWidget* control) {
  for (QWidget* w = control->parentWidget(); w != nullptr && !w->isWindow();
       w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w);
        area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(control)) {
      area->ensureWidgetVisible(control);
    }
  }
}

QWidget* focusedInWindow(const QWidget* widget) {
  QWidget* window = widget->window();
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused->window() != window) focused = window->focusWidget();
  return focused;
}

}  // namespace

bool canTakeKeyboard(const QWidget* widget) {
  return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

KeyboardMark KeyboardMark::of(QWidget* control) {
  KeyboardMark mark;
  if (control == nullptr) return mark;
  mark._control = control;
  mark._window = control->window();
  mark._kind = control->metaObject();
  mark._centre = centreInWindow(control);
  for (QWidget* w = control->parentWidget(); w != nullptr; w = w->parentWidget()) {
    mark._ancestors.emplace_back(w);
    if (w->isWindow()) break;
  }
  return mark;
}

KeyboardMark KeyboardMark::inWindowOf(const QWidget* widget) {
  if (widget == nullptr) return {};
  return of(focusedInWindow(widget));
}

QWidget* KeyboardMark::target() const {
  if (isEmpty()) return nullptr;
  if (canTakeKeyboard(_control)) return _control;
  return nearestNeighbour();
}

QWidget* KeyboardMark::nearestNeighbour() const {
  // Its neighbours are the controls of its kind in its list, else in the page around it.
  for (const QPointer<QWidget>& ancestor : _ancestors) {
    if (!ancestor || !ancestor->isVisible()) continue;
    if (QWidget* nearest = nearestIn(ancestor)) return nearest;
  }
  return nullptr;
}

QWidget* KeyboardMark::nearestIn(QWidget* scope) const {
  if (isEmpty() || scope == nullptr) return nullptr;
  // A rebuilt list may not be laid out yet; its places decide which neighbour is nearest.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* nearest = nullptr;
  qint64 nearestDistance = std::numeric_limits<qint64>::max();
  for (QWidget* candidate : scope->findChildren<QWidget*>()) {
    if (candidate == _control || candidate->metaObject() != _kind || !canTakeKeyboard(candidate)) {
      continue;
    }
    const QPoint d = centreInWindow(candidate) - _centre;
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  return nearest;
}

void KeyboardMark::restore(QWidget* fallback) const {
  if (QWidget* to = target()) {
    to->setFocus(Qt::OtherFocusReason);
    scrollIntoView(to);
  } else if (fallback != nullptr) {
    focusFirstControl(fallback);
  }
}

KeyboardKeptThrough::KeyboardKeptThrough(QWidget* scope) : _scope(scope) {
  if (!hasKeyboardInside(scope)) return;
  _mark = KeyboardMark::inWindowOf(scope);
  letGoOfKeyboard(scope);
}

KeyboardKeptThrough::~KeyboardKeptThrough() {
  if (_mark.isEmpty() || !_scope) return;
  // Controls added to a shown list show on the next turn of the event loop.
  QTimer::singleShot(0, _scope, [mark = _mark, scope = _scope] {
    // Unless the user or the page placed the keyboard meanwhile.
    if (scope && scope->window()->focusWidget() == nullptr) mark.restore(scope);
  });
}

bool hasKeyboardInside(const QWidget* scope) {
  if (scope == nullptr) return false;
  QWidget* focused = focusedInWindow(scope);
  return focused != nullptr && (focused == scope || scope->isAncestorOf(focused));
}

bool letGoOfKeyboard(QWidget* scope) {
  if (!hasKeyboardInside(scope)) return false;
  focusedInWindow(scope)->clearFocus();
  return true;
}

QWidget* firstControlIn(const QWidget* scope, bool last) {
  if (scope == nullptr) return nullptr;
  // Tab follows a page from top to bottom, so its first control is the one at its top left and
  // its last the one at its bottom right, wherever the focus chain starts.
  QWidget* chosen = nullptr;
  QRect chosenPlace;
  for (QWidget* candidate : scope->findChildren<QWidget*>()) {
    if (!canTakeKeyboard(candidate)) continue;
    const QRect place(candidate->mapTo(scope, QPoint(0, 0)), candidate->size());
    const bool better =
        chosen == nullptr ||
        (last ? std::pair(place.bottom(), place.right()) > std::pair(chosenPlace.bottom(), chosenPlace.right())
              : std::pair(place.top(), place.left()) < std::pair(chosenPlace.top(), chosenPlace.left()));
    if (better) {
      chosen = candidate;
      chosenPlace = place;
    }
  }
  return chosen;
}

bool focusFirstControl(QWidget* scope, bool last, Qt::FocusReason reason) {
  QWidget* to = firstControlIn(scope, last);
  if (to == nullptr) return false;
  to->setFocus(reason);
  scrollIntoView(to);
  return true;
}

}  // namespace ferrowyn::ui

#include "ui/shared/keyboard/keyboard_mark.h"

#include <QApplication>
#include <QEvent>
#include <limits>

#include "ui/shared/keyboard/keyboard_rules.h"

namespace ferrowyn::ui {
namespace {

QPoint centreInWindow(const QWidget* widget) {
  return widget->mapTo(widget->window(), widget->rect().center());
}

// Not hidden on purpose: shown, or about to be shown with its parent.
bool mayShow(const QWidget* widget, const QWidget* scope) {
  for (const QWidget* w = widget; w != nullptr && w != scope; w = w->parentWidget()) {
    if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
  }
  return true;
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
  QWidget* window = widget->window();
  if (const KeyboardMark* held = heldKeyboardMark(window)) return *held;
  // Before the window is first active the keyboard is nowhere: the window's own focus widget is
  // where it will be.
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused->window() != window) focused = window->focusWidget();
  return of(focused);
}

QWidget* KeyboardMark::target(bool* waiting) const {
  if (waiting != nullptr) *waiting = false;
  if (isEmpty()) return nullptr;
  if (_control) {
    if (canTakeKeyboard(_control)) return _control;
    if (waiting != nullptr) *waiting = true;
    return nullptr;
  }
  return nearestNeighbour(waiting);
}

QWidget* KeyboardMark::nearestNeighbour(bool* waiting) const {
  if (waiting != nullptr) *waiting = false;
  // Its neighbours are the controls of its kind under its nearest surviving ancestor.
  for (const QPointer<QWidget>& ancestor : _ancestors) {
    if (ancestor) return nearestIn(ancestor, waiting);
  }
  return nullptr;
}

QWidget* KeyboardMark::nearestIn(QWidget* scope, bool* waiting) const {
  if (waiting != nullptr) *waiting = false;
  if (isEmpty() || scope == nullptr) return nullptr;
  // A rebuilt list may not be laid out yet; its places decide which neighbour is nearest.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* nearest = nullptr;
  qint64 nearestDistance = std::numeric_limits<qint64>::max();
  bool pending = false;
  for (QWidget* candidate : scope->findChildren<QWidget*>()) {
    if (candidate->metaObject() != _kind || (candidate->focusPolicy() & Qt::TabFocus) == 0) {
      continue;
    }
    if (!canTakeKeyboard(candidate)) {
      pending = pending || mayShow(candidate, scope);
      continue;
    }
    const QPoint d = centreInWindow(candidate) - _centre;
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  if (nearest == nullptr && waiting != nullptr) *waiting = pending;
  return nearest;
}

void KeyboardMark::restore() const {
  bool waiting = false;
  if (QWidget* to = target(&waiting)) {
    to->setFocus(Qt::OtherFocusReason);
  } else if (waiting) {
    holdKeyboardFor(*this);
  }
}

bool letGoOfKeyboard(QWidget* scope) {
  QWidget* focused = scope != nullptr ? scope->window()->focusWidget() : nullptr;
  if (focused == nullptr || !scope->isAncestorOf(focused)) return false;
  focused->clearFocus();
  return true;
}

void focusFirstControl(QWidget* page) {
  if (page == nullptr) return;
  // The focus chain runs through the whole window; the page's controls are those under it.
  QWidget* w = page;
  for (;;) {
    w = w->nextInFocusChain();
    if (w == nullptr || w == page) break;
    if (page->isAncestorOf(w) && canTakeKeyboard(w)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  page->setFocus(Qt::OtherFocusReason);
}

}  // namespace ferrowyn::ui

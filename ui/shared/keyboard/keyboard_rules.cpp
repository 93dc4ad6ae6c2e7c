#include "ui/shared/keyboard/keyboard_rules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include "ui/shared/keyboard/keyboard_mark.h"

namespace ferrowyn::ui {
namespace {

bool isEnterKey(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && !key.isAutoRepeat() &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A field that takes typing.
bool takesText(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

// The overlay's dialogs keep the keyboard inside themselves; the rules leave them alone.
bool isInDialog(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (w->inherits("ferrowyn::ui::OverlayDialog")) return true;
  }
  return false;
}

class KeyboardRules final : public QObject {
 public:
  explicit KeyboardRules(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { _focusChanged(old, now); });
  }

  const KeyboardMark* held(const QWidget* window) const {
    if (_held.isEmpty() || window == nullptr || _held.window() != window) return nullptr;
    return &_held;
  }

  void hold(const KeyboardMark& mark) {
    _held = mark;
    _movedTo = QApplication::focusWidget();
    if (_movedTo != nullptr && _movedTo->window() != mark.window()) _movedTo = nullptr;
    if (_movedTo != nullptr) _park();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        return _enter(watched, static_cast<QKeyEvent&>(*event));
      case QEvent::EnabledChange:
        if (!_held.isEmpty() && watched == _held.control() &&
            static_cast<QWidget*>(watched)->isEnabled()) {
          _enabledAgain = _held.control();
        }
        [[fallthrough]];
      case QEvent::Show:
        // Something may take the keyboard now: the held control, or a rebuilt neighbour.
        if (!_held.isEmpty() && watched->isWidgetType()) _resolveLater();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static bool _enter(QObject* watched, const QKeyEvent& key) {
    if (!isEnterKey(key)) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Check boxes and radio buttons answer Space only, as on Windows.
    if (button == nullptr || !button->hasFocus() || !button->isEnabled() ||
        qobject_cast<QCheckBox*>(button) != nullptr ||
        qobject_cast<QRadioButton*>(button) != nullptr) {
      return false;
    }
    button->click();
    return true;
  }

  void _focusChanged(QWidget* old, QWidget* now) {
    if (_busy) return;
    // A control being destroyed reaches here after its own class's destructor has run.
    const bool destroyed = old != nullptr && old == _last.control() && old->metaObject() != _last.kind();
    const KeyboardMark leaving = old != nullptr && old == _last.control() ? _last : KeyboardMark::of(old);
    _last = KeyboardMark::of(now);
    const bool offBusy = old != nullptr && old->window()->isVisible() &&
                         (destroyed || !old->isEnabled() || !old->isVisible());
    if (offBusy && !isInDialog(old)) {
      // Qt moved the keyboard off a control that cannot keep it for now. When the keyboard was
      // already waiting, the control it waits for stays the same.
      const bool chained = !_held.isEmpty() && (old == _movedTo || old == _held.control());
      if (!chained) _held = leaving;
      _movedTo = now;
      if (now != nullptr && takesText(now)) {
        _release();
        return;
      }
      if (now != nullptr) _parkLater();
      // A destroyed control's neighbours may be there already.
      _resolveLater();
      return;
    }
    // Placed somewhere by the user or by code: the wait is over.
    if (now != nullptr && now != _movedTo) _release();
  }

  void _release() {
    _held = {};
    _movedTo = nullptr;
    _enabledAgain = nullptr;
  }

  // Enabled again where it no longer shows: the busy control gave its place to its next state
  // (a reload button once the list has loaded), and waiting for it would leave the keyboard
  // nowhere.
  bool _heldGaveWay() const {
    QWidget* control = _held.control();
    return control != nullptr && control == _enabledAgain && control->isEnabled() &&
           control->window()->isVisible() && !control->isVisibleTo(control->window());
  }

  void _parkLater() {
    QTimer::singleShot(0, this, [this] { _park(); });
  }

  // Takes the keyboard off the control Qt gave it to meanwhile, so that a key meant for the
  // busy control presses nothing else.
  void _park() {
    if (_held.isEmpty() || _movedTo == nullptr || QApplication::focusWidget() != _movedTo) return;
    if (isInDialog(_movedTo)) return;
    _busy = true;
    _movedTo->clearFocus();
    _busy = false;
    _movedTo = nullptr;
  }

  void _resolveLater() {
    if (_resolveQueued) return;
    _resolveQueued = true;
    // After the change that triggered it has finished: a page enables its controls one by one.
    QTimer::singleShot(0, this, [this] {
      _resolveQueued = false;
      _resolve();
    });
  }

  void _resolve() {
    if (_held.isEmpty()) return;
    if (!_held.window()) {
      _release();
      return;
    }
    bool waiting = false;
    QWidget* to = _held.target(&waiting);
    if (to == nullptr && _heldGaveWay()) to = _held.nearestNeighbour(&waiting);
    if (to == nullptr) {
      if (!waiting) _release();
      return;
    }
    _release();
    to->setFocus(Qt::OtherFocusReason);
  }

  KeyboardMark _held;
  QPointer<QWidget> _movedTo;
  QPointer<QWidget> _enabledAgain;
  KeyboardMark _last;
  bool _busy = false;
  bool _resolveQueued = false;
};

QPointer<KeyboardRules>& rules() {
  static QPointer<KeyboardRules> installed;
  return installed;
}

}  // namespace

void installKeyboardRules() {
  if (rules() || qApp == nullptr) return;
  rules() = new KeyboardRules(qApp);
}

void holdKeyboardFor(const KeyboardMark& mark) {
  if (rules() && !mark.isEmpty()) rules()->hold(mark);
}

const KeyboardMark* heldKeyboardMark(const QWidget* widget) {
  return rules() && widget != nullptr ? rules()->held(widget->window()) : nullptr;
}

}  // namespace ferrowyn::ui

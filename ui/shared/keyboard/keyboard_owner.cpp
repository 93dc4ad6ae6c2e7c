#include "ui/shared/keyboard/keyboard_owner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"

namespace ferrowyn::ui {
namespace {

constexpr char kScope[] = "ferrowynKeyboardScope";

// Keys that press or submit.
bool isActivationKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Select;
}

bool isEnterKey(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A field that takes typing.
bool takesText(const QWidget* widget) { return widget->testAttribute(Qt::WA_InputMethodEnabled); }

// Keys a busy control lets through: they move the keyboard or scroll, and press nothing.
bool passesBusyControl(int key, const QWidget* control) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // A busy list or drop-down would change its choice with them.
      return qobject_cast<const QAbstractButton*>(control) != nullptr;
    default:
      return false;
  }
}

KeyboardScope scopeKind(const QWidget* widget) {
  return static_cast<KeyboardScope>(widget->property(kScope).toInt() - 1);
}

bool isScope(const QWidget* widget, KeyboardScope kind) {
  return widget->property(kScope).isValid() && scopeKind(widget) == kind;
}

QWidget* passingScopeOf(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (isScope(w, KeyboardScope::passing)) return w;
  }
  return nullptr;
}

class KeyboardOwner final : public QObject {
 public:
  explicit KeyboardOwner(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { _focusChanged(old, now); });
    // A key held while another window took the keyboard never sends its release here.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { _down.clear(); });
  }

  void leaves(QWidget* scope) {
    if (!hasKeyboardInside(scope)) return;
    KeyboardMark cameFrom;
    for (const auto& [passing, mark] : _cameFrom) {
      if (passing == scope) cameFrom = mark;
    }
    letGoOfKeyboard(scope);
    QWidget* to = cameFrom.target();
    if (to != nullptr && !scope->isAncestorOf(to)) {
      to->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* top = keyboardScopeOnTop(scope)) {
      focusFirstControl(top);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Key events reach the window's QWindow first; the widget deliveries are what count.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::KeyPress:
        return _press(widget, static_cast<QKeyEvent&>(*event));
      case QEvent::KeyRelease:
        return _release(widget, static_cast<QKeyEvent&>(*event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return isBusy(widget);
      default:
        return false;
    }
  }

 private:
  struct Down {
    int key = 0;
    QPointer<QWidget> receiver;
  };

  // An unaccepted key event travels on to the parents; only its first delivery decides.
  bool _travelsOn(QWidget* watched, const QKeyEvent& key) {
    const bool onward = &key == _lastEvent && key.type() == _lastType && key.key() == _lastKey &&
                        _lastReceiver && watched != _lastReceiver &&
                        watched->isAncestorOf(_lastReceiver);
    if (!onward) {
      _lastEvent = &key;
      _lastType = key.type();
      _lastKey = key.key();
      _lastReceiver = watched;
    }
    return onward;
  }

  bool _isDown(int key) const {
    return std::any_of(_down.begin(), _down.end(), [key](const Down& d) { return d.key == key; });
  }

  bool _press(QWidget* watched, const QKeyEvent& key) {
    if (_travelsOn(watched, key)) return false;
    const int code = key.key();
    // The X server repeats a held key as a release and a press at the same instant; under load Qt
    // may not mark them, and the press then looks new.
    const bool sameInstant = key.timestamp() != 0 && code == _lastReleaseKey &&
                             key.timestamp() == _lastReleaseTime;
    const bool repeated = key.isAutoRepeat() || _isDown(code) || sameInstant;
    if (!repeated) _down.push_back({code, watched});
    // One press, one action: a held key presses and submits once (typing spaces repeats).
    if (repeated && isActivationKey(code) && !(code == Qt::Key_Space && takesText(watched))) {
      return true;
    }
    if (isBusy(watched) && !passesBusyControl(code, watched)) return true;
    if ((code == Qt::Key_Tab || code == Qt::Key_Backtab) &&
        QApplication::focusWidget() == nullptr) {
      return _tabFromNowhere(watched, code == Qt::Key_Backtab);
    }
    return _enter(watched, key);
  }

  bool _release(QWidget* watched, const QKeyEvent& key) {
    if (_travelsOn(watched, key)) return false;
    const int code = key.key();
    _lastReleaseKey = code;
    _lastReleaseTime = key.timestamp();
    if (key.isAutoRepeat()) return isActivationKey(code);
    const auto it =
        std::find_if(_down.begin(), _down.end(), [code](const Down& d) { return d.key == code; });
    if (it == _down.end()) return true;
    const bool samePlace = it->receiver == watched;
    _down.erase(it);
    // The press went elsewhere (the control it pressed handed the keyboard on): nothing acts.
    return !samePlace || isBusy(watched);
  }

  static bool _enter(QWidget* watched, const QKeyEvent& key) {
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

  static bool _tabFromNowhere(QWidget* watched, bool backwards) {
    QWidget* window = watched->window();
    QWidget* top = keyboardScopeOnTop(window);
    return focusFirstControl(top != nullptr ? top : window, backwards,
                             backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  }

  void _focusChanged(QWidget* old, QWidget* now) {
    QWidget* passing = passingScopeOf(now);
    if (passing == nullptr || (old != nullptr && passing->isAncestorOf(old))) return;
    std::erase_if(_cameFrom,
                  [passing](const auto& entry) { return !entry.first || entry.first == passing; });
    _cameFrom.emplace_back(passing, KeyboardMark::of(old));
  }

  std::vector<Down> _down;
  const QKeyEvent* _lastEvent = nullptr;
  QEvent::Type _lastType = QEvent::None;
  int _lastKey = 0;
  QPointer<QWidget> _lastReceiver;
  int _lastReleaseKey = 0;
  quint64 _lastReleaseTime = 0;
  std::vector<std::pair<QPointer<QWidget>, KeyboardMark>> _cameFrom;
};

QPointer<KeyboardOwner>& owner() {
  static QPointer<KeyboardOwner> installed;
  return installed;
}

}  // namespace

void installKeyboardOwner() {
  if (owner() || qApp == nullptr) return;
  owner() = new KeyboardOwner(qApp);
  installBusyButtonAccessibility();
}

void markKeyboardScope(QWidget* widget, KeyboardScope kind) {
  if (widget != nullptr) widget->setProperty(kScope, static_cast<int>(kind) + 1);
}

QWidget* keyboardScopeOnTop(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  QWidget* window = widget->window();
  QWidget* dialog = nullptr;
  std::vector<QWidget*> pages;
  for (QWidget* candidate : window->findChildren<QWidget*>()) {
    if (!candidate->property(kScope).isValid() || !candidate->isVisible()) continue;
    if (scopeKind(candidate) == KeyboardScope::dialog) dialog = candidate;  // the later is above
    if (scopeKind(candidate) == KeyboardScope::page) pages.push_back(candidate);
  }
  if (dialog != nullptr) return dialog;
  // The innermost page: a frame's own page inside the navigator's.
  QWidget* innermost = nullptr;
  for (QWidget* page : pages) {
    const bool holdsAnother = std::any_of(pages.begin(), pages.end(), [page](QWidget* other) {
      return other != page && page->isAncestorOf(other);
    });
    if (!holdsAnother) innermost = page;
  }
  return innermost;
}

void keyboardLeaves(QWidget* scope) {
  if (scope == nullptr) return;
  if (owner()) {
    owner()->leaves(scope);
  } else {
    letGoOfKeyboard(scope);
  }
}

}  // namespace ferrowyn::ui

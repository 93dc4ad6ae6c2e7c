#include "ui/shared/overlay/overlay_layer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "ui/core/async/operation_cancelled.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/localization/toolkit_texts.h"
#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"

namespace ferrowyn::ui {
namespace {

constexpr int kMinDialogWidth = 280;
constexpr int kMaxDialogWidth = 560;
constexpr int kWindowMargin = 24;
// Set on a part of the window that a dialog blocks.
constexpr char kBlockedPart[] = "ferrowynBlockedByDialog";
// Set on a styled button inside it; its style sheet keeps the enabled look for it.
constexpr char kBlockedButton[] = "blockedByDialog";

// The scrim under one dialog; a click on it closes the dialog when it allows that.
class Barrier final : public QWidget {
 public:
  Barrier(QWidget* parent, OverlayDialog* dialog) : QWidget(parent), _dialog(dialog) {
    setAccessibleName(toolkitText(ToolkitText::dismiss));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor scrim = appColors().scrim;
    scrim.setAlphaF(0.32f);
    painter.fillRect(rect(), scrim);
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (_dialog && _dialog->barrierDismissible()) _dialog->dismiss();
  }

 private:
  QPointer<OverlayDialog> _dialog;
};

}  // namespace

bool drawsEnabled(const QWidget& widget) {
  if (widget.isEnabled()) return true;
  for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
    if (w->property(kBlockedPart).toBool()) return w == &widget || widget.isEnabledTo(w);
    if (w->isWindow()) break;
  }
  return false;
}

OverlayLayer* OverlayLayer::find(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  const QWidget* window = widget->window();
  return window->findChild<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly);
}

OverlayLayer* OverlayLayer::of(QWidget* widget) {
  if (OverlayLayer* layer = find(widget)) return layer;
  return new OverlayLayer(widget->window());
}

OverlayLayer::OverlayLayer(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("overlayLayer"));
  setFocusPolicy(Qt::StrongFocus);
  hide();
  setGeometry(window->rect());
  window->installEventFilter(this);
  _focusWatch = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { _holdFocus(now); });
}

OverlayLayer::~OverlayLayer() {
  // Deleting the dialogs below moves the focus; nothing here may answer that any more.
  disconnect(_focusWatch);
  for (Entry& entry : _entries) {
    disconnect(entry.contextGone);
    entry.answer.fail(std::make_exception_ptr(OperationCancelled()));
  }
  _unblock();
}

Completer<std::any> OverlayLayer::open(OverlayDialog* dialog, QWidget* context) {
  Entry entry;
  if (dialog == nullptr) {
    entry.answer.complete(std::any());
    return entry.answer;
  }
  auto* barrier = new Barrier(this, dialog);
  dialog->setParent(this);
  markKeyboardScope(dialog, KeyboardScope::dialog);
  entry.dialog = dialog;
  entry.barrier = barrier;
  // Only the first dialog's opener is behind the layer; a dialog opened from a dialog gives the
  // keyboard back to the one below.
  if (_entries.empty()) entry.opener = KeyboardMark::inWindowOf(this);
  dialog->_onFinish = [this, dialog](std::any answer) { _close(dialog, std::move(answer), false); };
  if (context != nullptr) {
    entry.contextGone = connect(context, &QObject::destroyed, this,
                                [this, dialog] { _close(dialog, std::any(), true); });
  }
  Completer<std::any> answer = entry.answer;
  _entries.push_back(std::move(entry));
  _sync();
  barrier->setGeometry(rect());
  barrier->show();
  dialog->show();
  barrier->raise();
  dialog->raise();
  _place(dialog);
  // The dialog takes the keyboard from the page behind, on its first control.
  if (!focusFirstControl(dialog)) dialog->setFocus(Qt::OtherFocusReason);
  if (_blocked.empty()) _block();
  return answer;
}

void OverlayLayer::_close(OverlayDialog* dialog, std::any answer, bool cancelled) {
  const auto it = std::find_if(_entries.begin(), _entries.end(),
                               [dialog](const Entry& e) { return e.dialog == dialog; });
  if (it == _entries.end()) return;
  Entry entry = std::move(*it);
  _entries.erase(it);
  disconnect(entry.contextGone);
  dialog->_finished = true;
  dialog->_onFinish = nullptr;
  letGoOfKeyboard(dialog);
  if (entry.barrier) {
    entry.barrier->hide();
    entry.barrier->deleteLater();
  }
  dialog->hide();
  dialog->deleteLater();
  if (cancelled) {
    entry.answer.fail(std::make_exception_ptr(OperationCancelled()));
  } else {
    entry.answer.complete(std::move(answer));
  }
  _sync();
  if (OverlayDialog* below = topDialog()) {
    // Back on the control of the dialog below that opened this one.
    if (QWidget* had = below->focusWidget();
        had != nullptr && below->isAncestorOf(had) && canTakeKeyboard(had)) {
      had->setFocus(Qt::OtherFocusReason);
    } else if (!focusFirstControl(below)) {
      below->setFocus(Qt::OtherFocusReason);
    }
  } else {
    _unblock();
    // A dialog whose page went away leaves the keyboard to whoever removed the page: the window
    // may be deleting its children, and its tree must not be searched then.
    if (!cancelled && window()->isVisible()) entry.opener.restore(keyboardScopeOnTop(this));
  }
}

void OverlayLayer::_block() {
  QWidget* window = parentWidget();
  for (QObject* child : window->children()) {
    auto* part = qobject_cast<QWidget*>(child);
    if (part == nullptr || part == this || part->isWindow() || !part->isEnabled()) continue;
    Blocked blocked{part, part->testAttribute(Qt::WA_SetPalette), part->palette(), {}};
    // Disabled under the scrim, drawn as it was: the disabled colours are the active ones.
    QPalette drawn = part->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto r = static_cast<QPalette::ColorRole>(role);
      drawn.setBrush(QPalette::Disabled, r, drawn.brush(QPalette::Active, r));
    }
    part->setPalette(drawn);
    for (QAbstractButton* button : part->findChildren<QAbstractButton*>()) {
      if (button->styleSheet().isEmpty() || !button->isEnabledTo(part)) continue;
      button->setProperty(kBlockedButton, true);
      restyleButton(*button);
      blocked.restyled.emplace_back(button);
    }
    part->setProperty(kBlockedPart, true);
    part->setEnabled(false);
    _blocked.push_back(std::move(blocked));
  }
}

void OverlayLayer::_unblock() {
  std::vector<Blocked> blocked = std::move(_blocked);
  _blocked.clear();
  for (Blocked& part : blocked) {
    if (!part.widget) continue;
    part.widget->setEnabled(true);
    part.widget->setProperty(kBlockedPart, QVariant());
    part.widget->setPalette(part.ownPalette ? part.palette : QPalette());
    for (const QPointer<QWidget>& button : part.restyled) {
      if (!button) continue;
      button->setProperty(kBlockedButton, QVariant());
      restyleButton(*button);
    }
  }
}

void OverlayLayer::_holdFocus(QWidget* now) {
  // The keyboard stays with the top dialog: whatever takes it behind the dialog (a page that
  // focuses a field, the window given back its focus) hands it back to the dialog's control
  // that last had it.
  OverlayDialog* top = topDialog();
  if (top == nullptr || now == nullptr || now->window() != window()) return;
  if (now == top || top->isAncestorOf(now)) return;
  // Another layer's dialog in the same window holds its own keyboard; pulling it back from there
  // would start a tug of war between the two.
  for (QWidget* w = now; w != nullptr && w != window(); w = w->parentWidget()) {
    if (qobject_cast<OverlayDialog*>(w) != nullptr) return;
  }
  QWidget* inner = top->focusWidget();
  if (inner == nullptr || !top->isAncestorOf(inner) || !inner->isVisible() || !inner->isEnabled()) {
    inner = top;
  }
  inner->setFocus(Qt::OtherFocusReason);
}

OverlayDialog* OverlayLayer::topDialog() const {
  return _entries.empty() ? nullptr : _entries.back().dialog.data();
}

void OverlayLayer::_sync() {
  if (_entries.empty()) {
    hide();
    return;
  }
  setGeometry(parentWidget()->rect());
  show();
  raise();
}

void OverlayLayer::_place(OverlayDialog* dialog) {
  const int margin = OverlayDialog::kShadowMargin;
  const int widest = std::max(kMinDialogWidth, std::min(kMaxDialogWidth, width() - 2 * kWindowMargin));
  const int cardWidth = std::clamp(dialog->preferredWidth(), kMinDialogWidth, widest);
  const int w = cardWidth + 2 * margin;
  int h = dialog->hasHeightForWidth() ? dialog->heightForWidth(w) : dialog->sizeHint().height();
  h = std::min(h, std::max(0, height() - 2 * kWindowMargin) + 2 * margin);
  dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool OverlayLayer::event(QEvent* event) {
  // A dialog whose size may have changed (a new text) asks to be placed again.
  if (event->type() == QEvent::LayoutRequest) {
    for (const Entry& entry : _entries) {
      if (entry.dialog) _place(entry.dialog);
    }
  }
  return QWidget::event(event);
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (OverlayDialog* top = topDialog()) {
      top->dismiss();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void OverlayLayer::resizeEvent(QResizeEvent*) {
  for (const Entry& entry : _entries) {
    if (entry.barrier) entry.barrier->setGeometry(rect());
    if (entry.dialog) _place(entry.dialog);
  }
}

}  // namespace ferrowyn::ui

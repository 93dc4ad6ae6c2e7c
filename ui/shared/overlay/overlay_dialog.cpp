/*
 * Draws a modal dialog's card with its shadow, keeps Tab inside it and passes one answer to the
 * callback. The content margins reserve room for both shadow and padding, so painting and a
 * subclass's layout agree on where the card lies.
 */
#include "ui/shared/overlay/overlay_dialog.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/shared/theme/color_scheme.h"

namespace ferrowyn::ui {

namespace {
constexpr double kCornerRadius = 28.0;
}  // namespace

OverlayDialog::OverlayDialog(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  // 16 for the shadow plus 24 of padding gives 40 on each side.
  setContentsMargins(kShadowMargin + 24, kShadowMargin + 24, kShadowMargin + 24,
                     kShadowMargin + 24);
}

void OverlayDialog::finish(std::any answer) {
  if (_finished) return;
  // Set before the callback, so a second finish() from inside it returns at once.
  _finished = true;
  if (_onFinish) _onFinish(std::move(answer));
}

void OverlayDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin,
                                               -kShadowMargin);
  // A soft shadow: rings of falling opacity, a little lower than the card.
  painter.setPen(Qt::NoPen);
  // The rings go from i = 16 down to 2 while their opacity grows from 0.0055 to 0.044;
  // overlapping, they darken towards the card.
  for (int i = kShadowMargin; i > 0; i -= 2) {
    QColor shadow = appColors().shadow;
    shadow.setAlphaF(0.022f * static_cast<float>(kShadowMargin - i + 2) / kShadowMargin * 2.0f);
    painter.setBrush(shadow);
    const QRectF ring = card.adjusted(-i * 0.6, -i * 0.4, i * 0.6, i * 0.8);
    painter.drawRoundedRect(ring, kCornerRadius + i * 0.6, kCornerRadius + i * 0.6);
  }
  painter.setBrush(appColors().surfaceContainerHigh);
  painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
}

bool OverlayDialog::focusNextPrevChild(bool next) {
  // Keyboard focus stays inside the dialog while it is open.
  QWidget* current = focusWidget();
  QWidget* candidate = current != nullptr ? current : this;
  // With no current focus the walk has no starting control to meet again, so the guard ends it.
  for (int guard = 0; guard < 1000; ++guard) {
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate == nullptr || candidate == current) break;
    if (candidate != this && isAncestorOf(candidate) && candidate->isVisibleTo(this) &&
        candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus) != 0) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  if (current == nullptr) setFocus(Qt::OtherFocusReason);
  // The key counts as handled even when no other control was found.
  return true;
}

}  // namespace ferrowyn::ui

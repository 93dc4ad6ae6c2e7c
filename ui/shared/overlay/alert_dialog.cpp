/*
 * Builds the standard dialog's card as one column: title, scroll area, button row. Each button
 * holds its answer and hands it to finish() of the base class, which lets only the first one
 * through. Title and message can change while the dialog is open, and its height is then measured
 * anew. heightForWidth() adds up the same gaps the constructor puts in the column, so the two must
 * change together.
 */
#include "ui/shared/overlay/alert_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

// The colour is set for all palette groups, so a disabled label keeps it too.
void setTextColor(QWidget& widget, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget.setPalette(palette);
}

}  // namespace

AlertDialog::AlertDialog(const QString& title, const QString& message, QWidget* parent)
    : OverlayDialog(parent),
      _column(new QVBoxLayout(this)),
      _title(new QLabel(title, this)),
      _message(new QLabel(message)),
      _scroll(new QScrollArea(this)),
      _buttons(new QHBoxLayout()) {
  setAccessibleName(title);
  setAccessibleDescription(message);
  // The dialog's own contentsMargins() already frame the content, so the layout adds none.
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);

  _title->setTextFormat(Qt::PlainText);
  _title->setWordWrap(true);
  _title->setFont(textFont(TextRole::headlineSmall));
  setTextColor(*_title, appColors().onSurface);
  _column->addWidget(_title);
  _column->addSpacing(16);

  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _message->setFont(textFont(TextRole::bodyMedium));
  setTextColor(*_message, appColors().onSurfaceVariant);
  _message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The scroll area takes ownership of the label, which was created without a parent.
  _scroll->setWidget(_message);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                     "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
                     " min-height: 32px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                     " { background: none; }")
          .arg(cssColor(withAlpha(appColors().onSurfaceVariant, 0.35))));
  _scroll->setVisible(!message.isEmpty());
  // Stretch 1 lets the scroll area absorb the difference when the layer gives less height than
  // asked, so the title and buttons stay in view.
  _column->addWidget(_scroll, 1);
  _column->addSpacing(24);

  _buttons->setSpacing(8);
  // The leading stretch pushes the buttons to the right, in the order they are added.
  _buttons->addStretch(1);
  _column->addLayout(_buttons);
}

QPushButton* AlertDialog::_addButton(const QString& text, ButtonVariant variant, std::any answer) {
  auto* button = new QPushButton(text, this);
  button->setAccessibleName(text);
  styleButton(*button, variant);
  connect(button, &QPushButton::clicked, this, [this, answer = std::move(answer)] { finish(answer); });
  _buttons->addWidget(button);
  return button;
}

QPushButton* AlertDialog::addDismissButton(const QString& text, ButtonVariant variant) {
  return _addButton(text, variant, std::any());
}

void AlertDialog::setContent(QWidget* content) {
  // takeWidget() hands the old widget to the caller, so it is deleted here unless the same widget
  // is being set again.
  QWidget* old = _scroll->takeWidget();
  if (old != nullptr && old != content) old->deleteLater();
  // From here on setMessage() does nothing, since its label has left the dialog.
  _message = nullptr;
  // The content says what the dialog is about where it can (its own description).
  setAccessibleDescription(content != nullptr ? content->accessibleDescription() : QString());
  _scroll->setWidget(content);
  _scroll->setVisible(content != nullptr);
}

void AlertDialog::setTitle(const QString& title) {
  _title->setText(title);
  setAccessibleName(title);
  // The layer places the card again for its new height.
  updateGeometry();
}

void AlertDialog::setMessage(const QString& message) {
  if (_message == nullptr) return;  // the text was replaced by other content
  _message->setText(message);
  setAccessibleDescription(message);
  _scroll->setVisible(!message.isEmpty());
  updateGeometry();
}

// The layer passes a width that includes the shadow margin. For a card 400 wide that is 432, and
// the margins of 40 on each side leave 352 for the content.
int AlertDialog::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int inner = width - m.left() - m.right();
  int height = m.top() + m.bottom();
  height += _title->heightForWidth(inner) + 16 + 24;
  // isVisibleTo() does not depend on the dialog itself being shown, so a text counts even before
  // that, while an empty message is left out.
  if (_scroll->isVisibleTo(this) && _scroll->widget() != nullptr) {
    QWidget* content = _scroll->widget();
    // Measured as if the scroll bar were shown: a text that just fits the full width would
    // otherwise bring up the bar, lose those pixels, wrap once more and no longer fit.
    const int textWidth = inner - _scroll->verticalScrollBar()->sizeHint().width();
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(textWidth)
                                                          : content->sizeHint().height();
    height += contentHeight;
  }
  int buttonHeight = 0;
  for (int i = 0; i < _buttons->count(); ++i) {
    // The leading stretch has no widget and is skipped.
    if (QWidget* w = _buttons->itemAt(i)->widget()) buttonHeight = std::max(buttonHeight, w->sizeHint().height());
  }
  return height + buttonHeight;
}

}  // namespace ferrowyn::ui

/*
 * Stacks a label, a line edit and a message line that error and help text share. Both texts are
 * stored, and every change to either goes through one sync step that picks which to show, its
 * colour and the edit's accessible description.
 */
#include "ui/shared/widgets/text_field.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {

TextField::TextField(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  _label = new QLabel(this);
  _label->setTextFormat(Qt::PlainText);
  _label->setFont(textFont(TextRole::labelLarge));
  QPalette palette = _label->palette();
  palette.setColor(QPalette::WindowText, appColors().onSurfaceVariant);
  _label->setPalette(palette);
  column->addWidget(_label);
  _edit = new QLineEdit(this);
  _edit->setMinimumHeight(44);
  _edit->setFont(textFont(TextRole::bodyLarge));
  column->addWidget(_edit);
  // With a buddy set, an ampersand in the label text marks a shortcut key that moves focus to the
  // edit.
  _label->setBuddy(_edit);
  _message = new QLabel(this);
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setFont(textFont(TextRole::bodySmall));
  _message->hide();
  column->addWidget(_message);
}

void TextField::setLabel(const QString& label) {
  _label->setText(label);
  _edit->setAccessibleName(label);
}

void TextField::setLeadingIcon(char32_t codePoint) {
  // Clears every action on the edit, not just an earlier icon, so a second call replaces the
  // first; actions added by a page go too.
  for (QAction* action : _edit->actions()) _edit->removeAction(action);
  _edit->addAction(iconGlyph(codePoint, appColors().onSurfaceVariant), QLineEdit::LeadingPosition);
}

void TextField::setError(const std::optional<QString>& error) {
  _error = error;
  _syncMessage();
}

std::optional<QString> TextField::error() const { return _error; }

void TextField::setHelp(const QString& help) {
  _help = help;
  _syncMessage();
}

// An error takes precedence over help, which stays stored and returns once the error is reset.
// Presence decides, not content: an error holding an empty string still displaces the help, and
// the message line hides.
void TextField::_syncMessage() {
  const bool showError = _error.has_value();
  const QString text = showError ? *_error : _help;
  QPalette palette = _message->palette();
  palette.setColor(QPalette::WindowText,
                   showError ? appColors().error : appColors().onSurfaceVariant);
  _message->setPalette(palette);
  _message->setText(text);
  _message->setVisible(!text.isEmpty());
  _edit->setAccessibleDescription(showError ? *_error : _help);
}

}  // namespace ferrowyn::ui

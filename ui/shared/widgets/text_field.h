#pragma once

#include <QLineEdit>
#include <QWidget>
#include <optional>

class QLabel;

namespace ferrowyn::ui {

// The kit's text field: a label above, the edit (with an optional leading icon) and, under it,
// the text of a failed check in the error colour. The label is the edit's accessible name.
class TextField : public QWidget {
  Q_OBJECT

 public:
  explicit TextField(QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setLeadingIcon(char32_t codePoint);
  // Shown under the edit; none hides it.
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const;
  // A line of help under the edit, shown while there is no error.
  void setHelp(const QString& help);

  QLineEdit* edit() const { return _edit; }
  QString text() const { return _edit->text(); }
  void setText(const QString& text) { _edit->setText(text); }

 private:
  QLabel* _label;
  QLineEdit* _edit;
  QLabel* _message;
  QString _help;
  std::optional<QString> _error;
  void _syncMessage();
};

}  // namespace ferrowyn::ui

#pragma once

#include <QString>
#include <any>

#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/theme/app_theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ferrowyn::ui {

// The standard dialog: a title, a text (or any content, scrolled when tall) and a row of
// buttons on the right, each closing the dialog with its answer. Texts arrive translated and
// are shown as plain text. The title is its accessible name and the text its description.
// Show it with showDialog<T>() (show_dialog.h).
class AlertDialog : public OverlayDialog {
  Q_OBJECT

 public:
  AlertDialog(const QString& title, const QString& message, QWidget* parent = nullptr);

  template <typename T>
  QPushButton* addButton(const QString& text, ButtonVariant variant, T answer) {
    return _addButton(text, variant, std::any(std::move(answer)));
  }
  // A button that closes the dialog with no answer.
  QPushButton* addDismissButton(const QString& text, ButtonVariant variant = ButtonVariant::text);
  // Puts the widget in place of the text, scrolled when it is taller than the window allows;
  // the widget's accessible description becomes the dialog's.
  void setContent(QWidget* content);
  // For a dialog that follows a language switch while it is open; the title is also its name.
  void setTitle(const QString& title);
  void setMessage(const QString& message);

  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 private:
  QPushButton* _addButton(const QString& text, ButtonVariant variant, std::any answer);

  QVBoxLayout* _column;
  QLabel* _title;
  QLabel* _message;
  QScrollArea* _scroll;
  QHBoxLayout* _buttons;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QPointer>
#include <QWidget>
#include <any>
#include <vector>

#include "ui/core/async/completer.h"

namespace ferrowyn::ui {

class OverlayDialog;

// The in-window layer of modal dialogs over everything else in a window. Each dialog sits on
// its own barrier (a scrim over the window): a click on the barrier or Esc closes it with no
// answer. Dialogs are awaited, never run in a nested event loop; use showDialog() from
// show_dialog.h rather than this class directly.
class OverlayLayer : public QWidget {
  Q_OBJECT

 public:
  // The layer of the widget's window, made on first use.
  static OverlayLayer* of(QWidget* widget);
  // The layer of the widget's window if it has one.
  static OverlayLayer* find(const QWidget* widget);

  explicit OverlayLayer(QWidget* window);
  ~OverlayLayer() override;

  // Shows the dialog (the layer takes it) over the window. The answer completes with what the
  // dialog finished with (empty for no answer); it fails with OperationCancelled when the
  // context widget or the layer is destroyed first, and the dialog then closes.
  Completer<std::any> open(OverlayDialog* dialog, QWidget* context);

  int dialogCount() const { return static_cast<int>(_entries.size()); }
  OverlayDialog* topDialog() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Entry {
    QPointer<OverlayDialog> dialog;
    QPointer<QWidget> barrier;
    Completer<std::any> answer;
    QMetaObject::Connection contextGone;
    QPointer<QWidget> focusBefore;
  };

  void _close(OverlayDialog* dialog, std::any answer, bool cancelled);
  void _holdFocus(QWidget* now);
  void _place(OverlayDialog* dialog);
  void _sync();

  std::vector<Entry> _entries;
};

}  // namespace ferrowyn::ui

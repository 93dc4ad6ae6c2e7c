#pragma once

#include <QPointer>
#include <QWidget>
#include <any>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/shared/keyboard/keyboard_mark.h"

namespace ferrowyn::ui {

class OverlayDialog;

// Whether the widget draws itself as enabled: it is enabled, or it is disabled only because an
// open dialog blocks the window behind it. Widgets that draw a disabled look of their own ask
// this instead of isEnabled().
bool drawsEnabled(const QWidget& widget);

// The in-window layer of modal dialogs over everything else in a window. Each dialog sits on
// its own barrier (a scrim over the window): a click on the barrier or Esc closes it with no
// answer. Dialogs are awaited, never run in a nested event loop; use showDialog() from
// show_dialog.h rather than this class directly.
//
// While a dialog is open nothing behind it can be pressed, by the mouse, the keyboard or
// assistive technology: the rest of the window is disabled (drawn as before). When the last
// dialog closes, the keyboard goes back to the control that had it when the first opened, or to
// its nearest neighbour when that control is gone.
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
    KeyboardMark opener;
  };
  // A part of the window behind the layer, disabled while a dialog is open.
  struct Blocked {
    QPointer<QWidget> widget;
    bool ownPalette = false;
    QPalette palette;
    std::vector<QPointer<QWidget>> restyled;  // styled buttons told to keep their enabled look
  };

  void _close(OverlayDialog* dialog, std::any answer, bool cancelled);
  void _holdFocus(QWidget* now);
  void _block();
  void _unblock();
  void _place(OverlayDialog* dialog);
  void _sync();

  std::vector<Entry> _entries;
  std::vector<Blocked> _blocked;
  QMetaObject::Connection _focusWatch;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QWidget>
#include <any>
#include <functional>

namespace ferrowyn::ui {

// The card of a modal dialog shown by the window's OverlayLayer (see show_dialog.h). A
// subclass lays out its content inside contentsMargins() and calls finish(answer) from its
// buttons; dismiss() closes it with no answer, as Esc and a click outside do.
class OverlayDialog : public QWidget {
  Q_OBJECT

 public:
  explicit OverlayDialog(QWidget* parent = nullptr);

  void finish(std::any answer);
  void dismiss() { finish(std::any()); }
  bool isFinished() const { return _finished; }

  // Whether a click on the barrier dismisses the dialog (Esc always does).
  bool barrierDismissible() const { return _barrierDismissible; }
  void setBarrierDismissible(bool dismissible) { _barrierDismissible = dismissible; }

  // The width the dialog asks for; the layer keeps it between 280 and 560 and inside the window.
  virtual int preferredWidth() const { return 400; }

  // Space around the card for its shadow, included in the widget's geometry.
  static constexpr int kShadowMargin = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend class OverlayLayer;
  std::function<void(std::any)> _onFinish;
  bool _finished = false;
  bool _barrierDismissible = true;
};

}  // namespace ferrowyn::ui

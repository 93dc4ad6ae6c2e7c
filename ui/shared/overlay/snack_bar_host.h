#pragma once

#include <QWidget>
#include <deque>
#include <memory>
#include <optional>

#include "ui/shared/overlay/snack_bar.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace ferrowyn::ui {

class Clock;
class ClockTimer;

// The snack bars of one window: shown one at a time, in the order they were asked for, each
// for its duration (4 s by default) or until closed.
//
//   SnackBarHost::of(this)->showSnackBar(SnackBar(i18n::tr("已复制")));
//   SnackBarHost::of(this)->showSnackBar(
//       SnackBar(i18n::tr("无法打开浏览器，请复制官网地址后访问"))
//           .persistent()
//           .withAction(i18n::tr("复制地址"), [address] { copyToClipboard(address); }));
class SnackBarHost : public QWidget {
  Q_OBJECT

 public:
  // The host of the widget's window, made on first use (with the system clock).
  static SnackBarHost* of(QWidget* widget);
  static SnackBarHost* find(const QWidget* widget);

  // Times durations with the clock (the system clock when none is given).
  explicit SnackBarHost(QWidget* window, Clock* clock = nullptr);
  ~SnackBarHost() override;

  void showSnackBar(SnackBar bar);
  // Closes the snack bar on screen; the next in the queue follows.
  void hideCurrent();
  // Closes the one on screen and forgets the queue.
  void clear();

  bool isShowing() const { return _current.has_value(); }
  QString currentMessage() const { return _current ? _current->message : QString(); }
  int queuedCount() const { return static_cast<int>(_queue.size()); }

 signals:
  void shown(const QString& message);
  void closed(const QString& message, SnackBarClosedReason reason);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _showNext();
  void _close(SnackBarClosedReason reason);
  void _place();

  std::unique_ptr<Clock> _ownClock;
  Clock& _clock;
  std::deque<SnackBar> _queue;
  std::optional<SnackBar> _current;
  std::unique_ptr<ClockTimer> _timer;
  // A timer that has fired, kept until it is no longer inside its own callback.
  std::unique_ptr<ClockTimer> _firedTimer;
  QLabel* _message;
  QPushButton* _actionButton;
  QToolButton* _closeButton;
};

}  // namespace ferrowyn::ui

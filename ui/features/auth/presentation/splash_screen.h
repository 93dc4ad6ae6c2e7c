#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace ferrowyn::ui {

class AppLanguage;
class AuthController;
class ProgressRing;
class Ticker;

// The boat of the splash page, drawn in a 112 × 112 design square scaled to the widget.
class SplashBoat : public QWidget {
 public:
  explicit SplashBoat(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A line under the retry button when the last connection may have ended badly. It asks once
// when first shown and stays hidden (taking no space) unless the answer is true.
class TunnelRecoveryNotice : public QWidget {
  Q_OBJECT

 public:
  using Ask = std::function<QCoro::Task<bool>()>;
  TunnelRecoveryNotice(Ask ask, QWidget* parent = nullptr);
  bool isNoticeVisible() const { return _visible; }
  void retranslate();

 private:
  QCoro::Task<void> _load();
  Ask _ask;
  bool _visible = false;
  QLabel* _text;
};

// Shown while the stored session is restored: the boat, the title, the status in a card and,
// after a failure, "重试" (with the recovery notice for a network failure). Transparent: the
// frame's still landscape on the page colour shows behind it.
class SplashScreen : public QWidget {
  Q_OBJECT

 public:
  SplashScreen(AuthController& auth, std::function<void()> onRetry,
               TunnelRecoveryNotice::Ask askRecovery, AppLanguage& language, Ticker* ticker,
               QWidget* parent = nullptr);

  QLabel* statusLabel() const { return _status; }
  QPushButton* retryButton() const { return _retry; }
  TunnelRecoveryNotice* notice() const { return _notice; }

 private:
  void _sync();

  AuthController& _auth;
  std::function<void()> _onRetry;
  TunnelRecoveryNotice::Ask _askRecovery;
  QLabel* _title;
  QLabel* _line;
  QLabel* _status;
  ProgressRing* _ring;
  QPushButton* _retry;
  QWidget* _card;
  TunnelRecoveryNotice* _notice = nullptr;
};

}  // namespace ferrowyn::ui

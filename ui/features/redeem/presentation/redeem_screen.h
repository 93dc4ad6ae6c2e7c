#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrowyn::ui {

class AppLanguage;
class InkTopBar;
class ProgressRing;
class Ticker;

// Vouchers and the free week: two panels whose buttons hand the request to the home flow, which
// reports the outcome. The typed code survives redraws and is never cleared by the page.
class RedeemScreen : public QWidget {
  Q_OBJECT

 public:
  RedeemScreen(std::function<QCoro::Task<void>()> onClaimFreeWeek,
               std::function<QCoro::Task<void>(QString)> onApplyCode,
               std::function<void()> onBack, AppLanguage& language, Ticker* ticker,
               QWidget* parent = nullptr);

  // A redeem request runs: both buttons are busy.
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }

  QLineEdit* codeField() const { return _code; }
  QPushButton* freeWeekButton() const { return _freeWeek; }
  QPushButton* applyButton() const { return _apply; }

 private:
  void _applyCode();
  void _retranslate();
  void _syncBusy();

  std::function<QCoro::Task<void>()> _onClaimFreeWeek;
  std::function<QCoro::Task<void>(QString)> _onApplyCode;
  AppLanguage& _language;
  bool _busy = false;

  InkTopBar* _topBar;
  QLabel* _freeTitle;
  QLabel* _freeText;
  QPushButton* _freeWeek;
  ProgressRing* _freeProgress;
  QLabel* _codeTitle;
  QLineEdit* _code;
  QPushButton* _apply;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/core/async/lifetime.h"
#include "ui/features/referrals/domain/referral_summary.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ferrowyn::ui {

class AppLanguage;
class InkTopBar;
class ProgressRing;
class PullToRefreshArea;
class Ticker;

// The referral centre: the user's code, the counters, this month's reward days against the cap,
// the rules and every reward record the server sent. The code and a ready-made invitation can
// be copied. A failed load discards the summary shown before.
class ReferralScreen : public QWidget {
  Q_OBJECT

 public:
  using LoadSummary = std::function<QCoro::Task<ReferralSummary>()>;

  ReferralScreen(LoadSummary loadSummary, std::function<void()> onBack, AppLanguage& language,
                 Ticker* ticker, QWidget* parent = nullptr);

  bool isLoading() const { return _isLoading; }
  const std::optional<ReferralSummary>& summary() const { return _summary; }
  // The failure text on the page, translated, or empty.
  QString errorText() const;
  QToolButton* refreshButton() const { return _refresh; }
  QPushButton* retryButton() const { return _retry; }
  // The summary's list; null while none is shown.
  PullToRefreshArea* list() const { return _list; }
  QToolButton* copyCodeButton() const { return _copyCode; }
  QPushButton* copyInvitationButton() const { return _copyInvitation; }
  // The invitation text the second copy button puts on the clipboard.
  QString invitationText() const;
  int rewardRowCount() const { return _rewardRows; }

 private:
  QCoro::Task<void> _load();
  void _copy(const QString& text);
  void _render();
  void _retranslate();
  void _buildSummary(const ReferralSummary& summary);

  LoadSummary _loadSummary;
  AppLanguage& _language;
  std::optional<ReferralSummary> _summary;
  bool _isLoading = false;
  // A translation key.
  std::optional<QString> _error;
  Lifetime _lifetime;

  InkTopBar* _topBar;
  QToolButton* _refresh;
  QStackedWidget* _body;
  ProgressRing* _progress;
  QWidget* _errorPanel;
  QLabel* _errorLabel;
  QPushButton* _retry;
  QWidget* _nothing;
  PullToRefreshArea* _list = nullptr;
  QToolButton* _copyCode = nullptr;
  QPushButton* _copyInvitation = nullptr;
  int _rewardRows = 0;
};

}  // namespace ferrowyn::ui

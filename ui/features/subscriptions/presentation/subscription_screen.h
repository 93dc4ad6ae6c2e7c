#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/features/subscriptions/domain/subscription_plan.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ferrowyn::ui {

class AppLanguage;
class InkTopBar;
class ProgressRing;
class SubscriptionRepository;
class Ticker;

// The plan picker: loads the plan list once per visit and shows one card per plan; a tapped
// card goes to onSubscribe, which creates the order. A reload keeps a list already shown until
// its answer arrives.
class SubscriptionScreen : public QWidget {
  Q_OBJECT

 public:
  using OnSubscribe = std::function<QCoro::Task<void>(SubscriptionPlan)>;

  SubscriptionScreen(SubscriptionRepository& repository, OnSubscribe onSubscribe,
                     std::function<void()> onBack, std::function<void()> onShowOrders,
                     AppLanguage& language, Ticker* ticker, QWidget* parent = nullptr);

  // A different repository replaces the running or finished request.
  void setRepository(SubscriptionRepository& repository);
  void reload();

  bool isLoading() const { return _loading; }
  const std::optional<QList<SubscriptionPlan>>& plans() const { return _plans; }
  // The failure or empty-list text on the page, translated, or empty.
  QString errorText() const;

 private:
  QCoro::Task<void> _load(int generation);
  void _render();
  void _retranslate();
  QWidget* _planList(const QList<SubscriptionPlan>& plans);

  SubscriptionRepository* _repository;
  OnSubscribe _onSubscribe;
  std::function<void()> _onBack;
  std::function<void()> _onShowOrders;
  AppLanguage& _language;

  // The running or finished request: only the newest one's answer counts.
  int _generation = 0;
  bool _loading = false;
  std::optional<QList<SubscriptionPlan>> _plans;
  // A translation key, or a message to pass through tr.
  std::optional<QString> _error;

  InkTopBar* _topBar;
  QPushButton* _orders;
  QStackedWidget* _body;
  ProgressRing* _progress;
  QWidget* _errorPanel;
  QLabel* _errorLabel;
  QPushButton* _retry;
  QWidget* _listHolder = nullptr;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/core/async/lifetime.h"
#include "ui/features/subscriptions/domain/payment_order.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ferrowyn::ui {

class AppLanguage;
class InkTopBar;
class ProgressRing;
class Ticker;

// The user's orders, newest answer first on screen; a row opens that order's payment page and
// the list reloads when the page is closed. A reload leaves the previous answer (list or
// failure) on screen until the new one arrives.
class OrderListScreen : public QWidget {
  Q_OBJECT

 public:
  using LoadOrders = std::function<QCoro::Task<QList<PaymentOrder>>()>;
  // Returns when the opened payment page has been closed.
  using OnOpenOrder = std::function<QCoro::Task<void>(PaymentOrder)>;

  OrderListScreen(LoadOrders loadOrders, OnOpenOrder onOpenOrder, std::function<void()> onBack,
                  AppLanguage& language, Ticker* ticker, QWidget* parent = nullptr);

  void reload();

  bool isLoading() const { return _loading; }
  bool hasFailed() const { return _failed; }
  const std::optional<QList<PaymentOrder>>& orders() const { return _orders; }
  QToolButton* refreshButton() const { return _refresh; }
  QPushButton* retryButton() const { return _retry; }
  // The row buttons in order.
  QList<QPushButton*> rows() const;

 private:
  QCoro::Task<void> _load(int generation);
  QCoro::Task<void> _open(PaymentOrder order);
  void _render();
  void _retranslate();
  QWidget* _list(const QList<PaymentOrder>& orders);

  LoadOrders _loadOrders;
  OnOpenOrder _onOpenOrder;
  AppLanguage& _language;

  int _generation = 0;
  bool _loading = false;
  bool _failed = false;
  std::optional<QList<PaymentOrder>> _orders;
  Lifetime _lifetime;

  InkTopBar* _topBar;
  QToolButton* _refresh;
  QStackedWidget* _body;
  ProgressRing* _progress;
  QPushButton* _retry;
  QWidget* _emptyPanel;
  QLabel* _emptyLabel;
  QWidget* _listHolder = nullptr;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QWidget>
#include <functional>

#include "ui/features/home/presentation/home_screen_texts.h"

class QLabel;
class QPushButton;

namespace ferrowyn::ui {

class ElidingLabel;

// The home page's bottom row: the membership line (a moon while active, a warning mark
// otherwise) and the renew button, which is always enabled.
class HomeFooterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;

  explicit HomeFooterBar(std::function<void()> onRenew, QWidget* parent = nullptr);

  void setSubscription(const home::SubscriptionInfo& info);
  QString membershipText() const;
  bool showsActiveMembership() const { return _active; }
  QPushButton* renewButton() const { return _renew; }
  void retranslate();

 private:
  QLabel* _mark;
  ElidingLabel* _text;
  QPushButton* _renew;
  bool _active = false;
};

}  // namespace ferrowyn::ui

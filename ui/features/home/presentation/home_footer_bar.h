#pragma once

#include <QWidget>
#include <functional>

#include "ui/features/home/presentation/home_screen_texts.h"

class QLabel;
class QPushButton;

namespace ferrowyn::ui {

// The home page's bottom row: the membership line (a moon while active, a warning mark
// otherwise) and the renew button, which is always enabled.
class HomeFooterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;

  explicit HomeFooterBar(std::function<void()> onRenew, QWidget* parent = nullptr);

  void setSubscription(const home::SubscriptionInfo& info);
  QString membershipText() const { return _line; }
  bool showsActiveMembership() const { return _active; }
  QPushButton* renewButton() const { return _renew; }
  void retranslate();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _elide();

  QLabel* _mark;
  QLabel* _text;
  QPushButton* _renew;
  QString _line;
  bool _active = false;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace ferrowyn::ui {

class ElidingLabel;

// The home page's top row: the product name at the start; at the end a location mark with
// the region title and the menu button that opens the account page.
class HomeTopBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;

  explicit HomeTopBar(std::function<void()> onOpenAccount, QWidget* parent = nullptr);

  void setRegionTitle(const QString& title);
  QString regionTitle() const;
  QToolButton* menuButton() const { return _menu; }
  void retranslate();

 private:
  QLabel* _product;
  QLabel* _location;
  ElidingLabel* _region;
  QToolButton* _menu;
};

}  // namespace ferrowyn::ui

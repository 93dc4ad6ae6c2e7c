#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

namespace ferrowyn::ui {

// One destination of the rail: an icon glyph and a label, highlighted when selected. It is
// checkable so assistive technology reads which one is selected, but only the rail changes that:
// a click, a key or an assistive "toggle" is reported as `chosen`.
class NavigationRailItem : public QAbstractButton {
  Q_OBJECT

 public:
  NavigationRailItem(char32_t icon, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return isChecked(); }
  QSize sizeHint() const override;

 signals:
  void chosen();

 protected:
  void nextCheckState() override {}
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  char32_t _icon;
  bool _hovered = false;
  bool _settingSelection = false;
};

// An always-expanded navigation rail: the destinations top to bottom, each with its label, on a
// transparent background. Shows `selectedIndex`; a choice calls onNavigate, and without it the
// rail shows but does nothing.
class NavigationRail : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 208;

  explicit NavigationRail(QList<char32_t> icons, QWidget* parent = nullptr);

  void setLabels(const QStringList& labels);
  void setSelectedIndex(int index);
  int selectedIndex() const { return _selectedIndex; }
  void setOnNavigate(std::function<void(int)> onNavigate) { _onNavigate = std::move(onNavigate); }
  const QList<NavigationRailItem*>& items() const { return _items; }

 private:
  void _choose(int index);
  void _showSelection();

  QList<NavigationRailItem*> _items;
  int _selectedIndex = 0;
  std::function<void(int)> _onNavigate;
};

}  // namespace ferrowyn::ui

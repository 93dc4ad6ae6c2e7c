#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace ferrowyn::ui {

// A plain page: a title bar with the title and an optional leading button, and the body below
// it with 24 of padding on every side. The background stays transparent, so whatever lies
// behind the page (the landscape) shows through.
class AppScaffold : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTitleBarHeight = 56;
  static constexpr int kBodyPadding = 24;

  // Takes ownership of the body and the leading button (either may be null).
  AppScaffold(QWidget* body, const QString& title, QWidget* leading = nullptr,
              QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QWidget* body() const { return _body; }
  QWidget* leading() const { return _leading; }
  QLabel* titleLabel() const { return _title; }

 private:
  QWidget* _body;
  QWidget* _leading;
  QLabel* _title;
};

}  // namespace ferrowyn::ui

#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/features/updates/presentation/update_gate.h"

class QLabel;
class QPushButton;

namespace ferrowyn::ui {

class AppLanguage;

// The account page's foot: "当前版本 <name>" once the installed version is known, and the manual
// check ("检查更新", or "正在检查…" while one runs). Without an update gate above it, only the
// product name. It finds the gate when it is first shown, since pages are often built before
// they are placed in the window.
class UpdateVersionPanel : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateVersionPanel(AppLanguage& language, QWidget* parent = nullptr);

  QLabel* versionLabel() const { return _version; }
  QPushButton* checkButton() const { return _check; }
  bool hasScope() const { return _scope.has_value(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _findScope();
  void _sync();

  std::optional<UpdateScope> _scope;
  QPointer<UpdateController> _controller;
  QLabel* _version;
  QPushButton* _check;
};

}  // namespace ferrowyn::ui

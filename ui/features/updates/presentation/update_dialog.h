#pragma once

#include "ui/features/updates/domain/app_release.h"
#include "ui/shared/overlay/alert_dialog.h"

class QPushButton;

namespace ferrowyn::ui {

class AppLanguage;

// The offer of a newer release: its version in the title, the notes below the standard line,
// "稍后" (answers false) and "前往官网下载" (answers true). Its texts follow the language while
// it is open.
class UpdateDialog : public AlertDialog {
  Q_OBJECT

 public:
  UpdateDialog(AppRelease release, AppLanguage& language, QWidget* parent = nullptr);

 private:
  void _retranslate();

  AppRelease _release;
  QPushButton* _later;
  QPushButton* _download;
};

}  // namespace ferrowyn::ui

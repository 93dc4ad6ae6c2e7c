#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;

namespace ferrowyn::ui {

class AppLanguage;
enum class LanguageChoice;

// One row: a language icon, the label "语言" and a drop-down with the three choices. The
// drop-down is disabled while a change is being saved; a failed save shows a snack bar in the
// selector's window.
class LanguageSelector : public QWidget {
  Q_OBJECT

 public:
  explicit LanguageSelector(AppLanguage& language, QWidget* parent = nullptr);

  bool isSaving() const { return _saving; }

 private:
  void _refresh();
  void _onActivated(int index);
  QCoro::Task<void> _save(LanguageChoice choice);

  AppLanguage& _language;
  QLabel* _icon;
  QLabel* _label;
  QComboBox* _dropDown;
  bool _saving = false;
};

}  // namespace ferrowyn::ui

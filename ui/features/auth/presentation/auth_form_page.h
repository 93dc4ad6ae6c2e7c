#pragma once

#include <QPushButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ferrowyn::ui {

class AppLanguage;
class AppScaffold;
class AuthController;
class ProgressRing;
class Ticker;

// The frame the sign-in and registration pages share: the brand "澜帆" over a paper card, a centred
// column at most 420 wide that scrolls, the controller's error line above the submit button,
// the language selector last. While the controller is busy every field and button is disabled
// and the submit button shows a progress ring. Once submitted, a change of language checks the
// form again so that the texts of failed checks follow it.
class AuthFormPage : public QWidget {
  Q_OBJECT

 public:
  AuthFormPage(AuthController& auth, AppLanguage& language, Ticker* ticker,
               QWidget* parent = nullptr);

  QPushButton* submitButton() const { return _submit; }
  QLabel* errorLine() const { return _errorLine; }
  bool isBusy() const;

 protected:
  // The column the subclass fills, above the error line; and the place below the submit button.
  QVBoxLayout* fields() const { return _fields; }
  QVBoxLayout* actions() const { return _actions; }
  // The subclass builds its fields first, then calls this once.
  void finishLayout();

  virtual void retranslate() = 0;
  // Checks every field, showing each one's text; true when all pass.
  virtual bool validate() = 0;
  virtual void submitValid() = 0;
  virtual QString submitText() const = 0;
  // Everything the subclass disables while busy.
  virtual void setFieldsEnabled(bool enabled) = 0;

  void submit();
  AuthController& auth() const { return _auth; }
  AppLanguage& language() const { return _language; }
  bool submitted() const { return _submitted; }

 private:
  void _sync();
  void _onAuthChanged();
  void _announceFailedChecks();
  void _onLanguage();
  void _orderTabStops();
  QWidget* _brandMark(QWidget* parent);

  AuthController& _auth;
  AppLanguage& _language;
  bool _submitted = false;
  AppScaffold* _scaffold = nullptr;
  // The card's column: the fields, the error line, the submit button, the actions, the selector.
  QVBoxLayout* _form;
  QVBoxLayout* _fields;
  QVBoxLayout* _actions;
  QLabel* _errorLine;
  QPushButton* _submit;
  ProgressRing* _ring;
  QWidget* _content;
  QLabel* _brand = nullptr;
};

}  // namespace ferrowyn::ui

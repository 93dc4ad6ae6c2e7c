#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace ferrowyn::ui::examples {

// The page convention, worked through once (see ui/shared/README.md). The controller owns the
// logic and a plain state; the page only shows the state and reports the user's choices.
struct SignOutExampleState {
  QString userName;
  bool signingOut = false;
};

class SignOutExampleController : public QObject {
  Q_OBJECT

 public:
  using SignOut = std::function<QCoro::Task<bool>()>;
  explicit SignOutExampleController(SignOut signOut, QString userName, QObject* parent = nullptr);

  const SignOutExampleState& state() const { return _state; }
  // True when the session ended.
  QCoro::Task<bool> signOut();

 signals:
  void changed();

 private:
  SignOut _signOut;
  SignOutExampleState _state;
};

class SignOutExamplePage : public QWidget {
  Q_OBJECT

 public:
  SignOutExamplePage(SignOutExampleController& controller, std::function<void()> onSignedOut,
                     QWidget* parent = nullptr);

 private:
  void _render();
  QCoro::Task<void> _confirmAndSignOut();

  SignOutExampleController& _controller;
  std::function<void()> _onSignedOut;
  QLabel* _name;
  QPushButton* _signOut;
};

}  // namespace ferrowyn::ui::examples

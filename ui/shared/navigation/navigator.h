#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/shared/keyboard/keyboard_mark.h"

class QStackedLayout;

namespace ferrowyn::ui {

// A stack of pages in one area of a window; only the top page shows. The navigator owns its
// pages and deletes them (later, never inside the call) when they leave the stack.
//
//   // open a page and await its answer:
//   const std::optional<bool> changed = co_await navigator.push<bool>(new ResetPage(...));
//   if (!self) co_return;                       // the opening page may be gone meanwhile
//   // inside the pushed page:
//   navigator.pop(true);                        // answers true; pop() answers nothing
//
// A push completes when its page leaves the stack: with the value given to pop(), and with no
// value when the page was popped without one, removed by removePage() or replaced. When the
// navigator itself is destroyed, awaiters see OperationCancelled.
//
// A router shows one page per route through setRootPage(key, factory): a new key replaces the
// whole stack, the same key keeps it. pageRemoved() is the notice that a page left the stack
// by pop() or removePage() (a back action, for example); a replacement by setRootPage sends
// none, since its caller already knows.
//
// The keyboard follows the pages: a pushed page has it on its first control, and when a page
// that had it leaves by pop() or removePage(), it goes back to the control that pushed it.
class Navigator : public QWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  template <typename T>
  QCoro::Task<std::optional<T>> push(QWidget* page, QString key = {}) {
    Completer<std::any> left = _push(page, std::move(key));
    const std::any answer = co_await left.wait();
    if (const T* value = std::any_cast<T>(&answer)) co_return *value;
    co_return std::nullopt;
  }

  // Pops the top page with an answer (or none). False when the stack is empty.
  template <typename T>
  bool pop(T answer) {
    return _pop(std::any(std::move(answer)));
  }
  bool pop() { return _pop(std::any()); }
  // A back action: pops the top page with no answer unless it is the only one.
  bool maybePop();
  bool canPop() const { return _entries.size() > 1; }
  // Takes the page out wherever it is in the stack; its push completes with no answer.
  bool removePage(QWidget* page);

  // Makes the stack exactly one page under the key, unless its bottom page has that key
  // already; the factory runs only when a new page is needed.
  void setRootPage(const QString& key, const std::function<QWidget*()>& makePage);

  QWidget* topPage() const;
  QWidget* rootPage() const;
  int depth() const { return static_cast<int>(_entries.size()); }
  QString keyOf(const QWidget* page) const;
  bool contains(const QWidget* page) const;

 signals:
  // A page left the stack through pop(), maybePop() or removePage(). The page is still
  // alive during the signal and is deleted later.
  void pageRemoved(QWidget* page, const QString& key);
  void topPageChanged(QWidget* page);

 private:
  struct Entry {
    QPointer<QWidget> page;
    const QObject* identity = nullptr;  // the page's address, to match it while it is destroyed
    QString key;
    Completer<std::any> left;
    QMetaObject::Connection onDestroyed;
    KeyboardMark opener;  // the control that had the keyboard when the page was pushed
    bool hadKeyboard = false;
    bool keyboardNowhere = false;  // nothing in the window had it when the page left
  };

  Completer<std::any> _push(QWidget* page, QString key, bool asRoot = false);
  bool _pop(std::any answer);
  // Takes the entry out, completes its push and deletes its page later.
  Entry _take(std::size_t index);
  void _finish(Entry entry, std::any answer, bool notify);
  // Shows the top page; true when another page came to the top.
  bool _showTop();

  QStackedLayout* _layout;
  std::vector<Entry> _entries;
  QPointer<QWidget> _shownTop;
};

}  // namespace ferrowyn::ui

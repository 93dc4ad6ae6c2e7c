#include "ui/shared/navigation/navigator.h"

#include <QStackedLayout>
#include <algorithm>

#include "ui/core/async/operation_cancelled.h"
#include "ui/shared/keyboard/keyboard_owner.h"

namespace ferrowyn::ui {

Navigator::Navigator(QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
  _layout->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
  for (Entry& entry : _entries) {
    disconnect(entry.onDestroyed);
    entry.left.fail(std::make_exception_ptr(OperationCancelled()));
  }
}

Completer<std::any> Navigator::_push(QWidget* page, QString key, bool asRoot) {
  Entry entry;
  if (page == nullptr || contains(page)) {
    entry.left.complete(std::any());
    return entry.left;
  }
  entry.page = page;
  entry.identity = page;
  entry.key = std::move(key);
  markKeyboardScope(page, KeyboardScope::page);
  if (!asRoot) {
    entry.opener = KeyboardMark::inWindowOf(this);
    // Covered, the page below would have Qt hand the keyboard through its neighbours.
    if (QWidget* below = topPage()) letGoOfKeyboard(below);
  }
  // A page deleted by someone else leaves the stack like a removed one.
  entry.onDestroyed = connect(page, &QObject::destroyed, this, [this](QObject* gone) {
    const auto it = std::find_if(_entries.begin(), _entries.end(),
                                 [gone](const Entry& e) { return e.identity == gone; });
    if (it == _entries.end()) return;
    Entry taken = std::move(*it);
    _entries.erase(it);
    taken.left.complete(std::any());
    emit pageRemoved(nullptr, taken.key);
    _showTop();
  });
  _layout->addWidget(page);
  Completer<std::any> left = entry.left;
  _entries.push_back(std::move(entry));
  if (_showTop() && isVisible() && !asRoot) focusFirstControl(page);
  return left;
}

bool Navigator::_pop(std::any answer) {
  if (_entries.empty()) return false;
  _finish(_take(_entries.size() - 1), std::move(answer), true);
  return true;
}

bool Navigator::maybePop() { return canPop() && pop(); }

bool Navigator::removePage(QWidget* page) {
  const auto it = std::find_if(_entries.begin(), _entries.end(),
                               [page](const Entry& e) { return e.page == page; });
  if (page == nullptr || it == _entries.end()) return false;
  _finish(_take(static_cast<std::size_t>(it - _entries.begin())), std::any(), true);
  return true;
}

void Navigator::setRootPage(const QString& key, const std::function<QWidget*()>& makePage) {
  if (!_entries.empty() && _entries.front().key == key) return;
  bool hadKeyboard = false;
  while (!_entries.empty()) {
    Entry taken = _take(_entries.size() - 1);
    hadKeyboard = hadKeyboard || taken.hadKeyboard;
    _finish(std::move(taken), std::any(), false);
  }
  QWidget* page = makePage ? makePage() : nullptr;
  if (page == nullptr) return;
  // Nobody awaits a root page's answer.
  _push(page, key, true);
  // A page replaced while it had the keyboard hands it to the new page's first control.
  if (hadKeyboard && isVisible()) focusFirstControl(page);
}

Navigator::Entry Navigator::_take(std::size_t index) {
  Entry entry = std::move(_entries[index]);
  _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(index));
  disconnect(entry.onDestroyed);
  if (entry.page) {
    entry.keyboardNowhere = window()->focusWidget() == nullptr;
    entry.hadKeyboard = letGoOfKeyboard(entry.page);
    _layout->removeWidget(entry.page);
    entry.page->hide();
  }
  return entry;
}

void Navigator::_finish(Entry entry, std::any answer, bool notify) {
  entry.left.complete(std::move(answer));
  if (notify) emit pageRemoved(entry.page, entry.key);
  if (entry.page) entry.page->deleteLater();
  if (!_showTop() || !isVisible() || !notify) return;
  // A page that had the keyboard, or that let go of it itself (a submitted form), gives it back
  // to the control that pushed it.
  if (entry.hadKeyboard || entry.keyboardNowhere) entry.opener.restore(topPage());
}

bool Navigator::_showTop() {
  QWidget* top = topPage();
  // Taking the shown page out of the layout shows the next one already.
  const bool changed = top != nullptr && (_layout->currentWidget() != top || _shownTop != top);
  if (top != nullptr && _layout->currentWidget() != top) _layout->setCurrentWidget(top);
  if (_shownTop != top) {
    _shownTop = top;
    emit topPageChanged(top);
  }
  return changed;
}

QWidget* Navigator::topPage() const { return _entries.empty() ? nullptr : _entries.back().page.data(); }
QWidget* Navigator::rootPage() const { return _entries.empty() ? nullptr : _entries.front().page.data(); }

QString Navigator::keyOf(const QWidget* page) const {
  for (const Entry& entry : _entries) {
    if (entry.page == page) return entry.key;
  }
  return {};
}

bool Navigator::contains(const QWidget* page) const {
  return std::any_of(_entries.begin(), _entries.end(),
                     [page](const Entry& e) { return e.page == page; });
}

}  // namespace ferrowyn::ui

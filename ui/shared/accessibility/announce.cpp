#include "ui/shared/accessibility/announce.h"

#include <QTimer>
#include <QWidget>
#include <chrono>

#include "ui/shared/accessibility/notification.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;

// As long as a snack bar shows, so that a screen reader asking for it late still finds it.
constexpr auto kShownFor = 4000ms;

// The window's notification for lines that are not snack bars: a point that draws nothing, takes
// no keyboard and lets the mouse through.
class Announcer final : public QWidget {
 public:
  explicit Announcer(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("announcer"));
    markAsNotification(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
    _hideLater.setSingleShot(true);
    _hideLater.setInterval(kShownFor);
    connect(&_hideLater, &QTimer::timeout, this, &QWidget::hide);
  }

  void say(const QString& text) {
    // Each line shows afresh (nothing inside can hold the keyboard, so hiding moves nothing).
    hide();
    showNotification(this, text);
    _hideLater.start();
  }

 private:
  QTimer _hideLater;
};

}  // namespace

void announce(QWidget* inWindowOf, const QString& text) {
  if (inWindowOf == nullptr || text.isEmpty()) return;
  QWidget* window = inWindowOf->window();
  auto* announcer = dynamic_cast<Announcer*>(
      window->findChild<QWidget*>(QStringLiteral("announcer"), Qt::FindDirectChildrenOnly));
  if (announcer == nullptr) announcer = new Announcer(window);
  announcer->say(text);
}

}  // namespace ferrowyn::ui

/*
 * Puts an ink landscape beneath a page's other children and refits it through an event filter
 * whenever the page is resized or shown. The page owns the backdrop and the backdrop owns the
 * filter object, so deleting the page frees both.
 */
#include "ui/shared/background/landscape_backdrop.h"

#include <QEvent>
#include <QWidget>

#include "ui/shared/background/shanshui_background.h"

namespace ferrowyn::ui {
namespace {

// Keeps the backdrop covering its page.
class BackdropSizer : public QObject {
 public:
  BackdropSizer(QWidget& page, ShanshuiBackground& backdrop)
      : QObject(&backdrop), _backdrop(backdrop) {
    page.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* page = static_cast<QWidget*>(watched);
      _backdrop.setGeometry(page->rect());
      _backdrop.lower();
    }
    // False lets the page go on to handle the event itself.
    return false;
  }

 private:
  ShanshuiBackground& _backdrop;
};

}  // namespace

ShanshuiBackground* addLandscapeBackdrop(QWidget& page, Ticker& ticker) {
  auto* backdrop = new ShanshuiBackground(ticker, false, &page);
  backdrop->setGeometry(page.rect());
  backdrop->lower();
  new BackdropSizer(page, *backdrop);
  return backdrop;
}

}  // namespace ferrowyn::ui

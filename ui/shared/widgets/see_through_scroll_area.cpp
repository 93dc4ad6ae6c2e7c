#include "ui/shared/widgets/see_through_scroll_area.h"

namespace ferrowyn::ui {

QScrollArea* seeThroughScrollArea(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // It shows no mark and has no name of its own: no Tab stop. The keys that scroll it reach it
  // from the controls inside, and Tab to a control scrolls it into view.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  // setWidget() turns the content's background filling on.
  content->setAutoFillBackground(false);
  return scroll;
}

}  // namespace ferrowyn::ui

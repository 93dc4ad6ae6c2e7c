#pragma once

#include <QScrollArea>

namespace ferrowyn::ui {

// A frameless, resizing scroll area over the content, both left unfilled so that the landscape
// behind the page shows through. It is no Tab stop.
QScrollArea* seeThroughScrollArea(QWidget* content, QWidget* parent = nullptr);

}  // namespace ferrowyn::ui

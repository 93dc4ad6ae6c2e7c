#pragma once

#include <QObject>

class QWidget;

namespace ferrowyn::ui {

class ShanshuiBackground;
class Ticker;

// Lays a still (inactive) ink landscape behind everything else on the page and keeps it the
// page's size, for pages that are pushed over the home flow and so have nothing behind them.
ShanshuiBackground* addLandscapeBackdrop(QWidget& page, Ticker& ticker);

}  // namespace ferrowyn::ui

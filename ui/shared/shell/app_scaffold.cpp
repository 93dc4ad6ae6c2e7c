/*
 * Stacks a title bar of fixed height above a padded body that takes the remaining height.
 */
#include "ui/shared/shell/app_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {

AppScaffold::AppScaffold(QWidget* body, const QString& title, QWidget* leading, QWidget* parent)
    : QWidget(parent), _body(body), _leading(leading), _title(new QLabel(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* titleBar = new QWidget(this);
  titleBar->setFixedHeight(kTitleBarHeight);
  auto* titleRow = new QHBoxLayout(titleBar);
  // A leading button sits closer to the edge, at 4 instead of the 16 of a bare title.
  titleRow->setContentsMargins(leading ? 4 : 16, 0, 16, 0);
  titleRow->setSpacing(8);
  if (_leading) titleRow->addWidget(_leading);
  // Without this, QLabel would detect markup in a title and render it as rich text.
  _title->setTextFormat(Qt::PlainText);
  titleRow->addWidget(_title, 1);
  column->addWidget(titleBar);

  auto* bodyArea = new QVBoxLayout;
  bodyArea->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
  if (_body) bodyArea->addWidget(_body);
  // Added with stretch even when there is no body, which keeps the title bar at the top.
  column->addLayout(bodyArea, 1);
  setTitle(title);
}

// Pages set their title again when the language changes; the font follows the language too.
void AppScaffold::setTitle(const QString& title) {
  _title->setFont(textFont(TextRole::titleLarge));
  _title->setText(title);
}

}  // namespace ferrowyn::ui

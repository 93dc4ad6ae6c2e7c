/*
 * Builds the title bar of the inner pages as a row of back button, title and trailing box. The
 * back button calls a stored action, and is enabled only while there is one.
 */
#include "ui/shared/shell/ink_top_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "ui/shared/localization/toolkit_texts.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/eliding_label.h"

namespace ferrowyn::ui {
namespace {

constexpr int kSideBox = 48;

QFont barTitleFont() {
  QFont font = textFont(17, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  return font;
}

}  // namespace

// The button gets no accessible name here. InkTopBar names its own in setTitle, and other callers
// have to do so themselves.
QToolButton* inkBackButton(QWidget* parent) {
  auto* back = new QToolButton(parent);
  back->setFixedSize(kSideBox, kSideBox);
  styleButton(*back, ButtonVariant::icon);
  back->setFont(iconFont(18));
  back->setText(iconText(icons::arrowBackIos));
  back->setCursor(Qt::PointingHandCursor);
  return back;
}

InkTopBar::InkTopBar(const QString& title, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _back(inkBackButton(this)), _title(new ElidingLabel(this)) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);

  connect(_back, &QToolButton::clicked, this, [this] {
    if (!_onBack) return;
    // A copy: the action may replace it (or destroy this bar) while it runs.
    const auto back = _onBack;
    back();
  });

  _title->setAlignment(Qt::AlignCenter);

  row->addWidget(_back);
  row->addWidget(_title, 1);
  _trailing = new QWidget(this);
  // The same width as the back button, so the title's centre is also the bar's. In a bar 400 wide
  // the title runs from 52 to 348, with its centre at 200.
  _trailing->setFixedSize(kSideBox, kSideBox);
  auto* trailing = new QHBoxLayout(_trailing);
  trailing->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_trailing);

  setTitle(title);
  setOnBack(std::move(onBack));
}

// Pages set their title again when the language changes; the title's font and the back
// button's name follow.
void InkTopBar::setTitle(const QString& title) {
  _title->setFont(barTitleFont());
  _title->setFullText(title);
  _nameBackButton();
}

void InkTopBar::setOnBack(std::function<void()> onBack) {
  _onBack = std::move(onBack);
  // An empty function converts to false, so passing {} disables the button.
  _back->setEnabled(static_cast<bool>(_onBack));
}

QToolButton* InkTopBar::addAction(char32_t icon) {
  auto* button = new QToolButton(_trailing);
  button->setFixedSize(kSideBox, kSideBox);
  button->setAutoRaise(true);
  button->setFont(iconFont(22));
  button->setText(iconText(icon));
  button->setCursor(Qt::PointingHandCursor);
  // The box keeps its fixed width of 48, which a single button fills.
  _trailing->layout()->addWidget(button);
  return button;
}

void InkTopBar::_nameBackButton() {
  _back->setAccessibleName(toolkitText(ToolkitText::back));
  _back->setToolTip(toolkitText(ToolkitText::back));
}

}  // namespace ferrowyn::ui

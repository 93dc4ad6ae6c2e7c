/*
 * Shows a title label above a language selector and rewrites the title whenever the language
 * changes. The widget owns the composition its children refer to, so the destructor deletes them
 * before the members go.
 */
#include "ui/app/app_root.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/core/localization/translate.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/language_selector.h"

namespace ferrowyn::ui {

AppRoot::AppRoot(std::unique_ptr<AppComposition> composition, QWidget* parent)
    : QWidget(parent), _composition(std::move(composition)), _title(new QLabel(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  _title->setTextFormat(Qt::PlainText);
  column->addWidget(_title);
  auto* selector = new LanguageSelector(_composition->language(), this);
  selector->setMaximumWidth(360);
  column->addWidget(selector);
  // The stretch takes the spare height and keeps both widgets at the top.
  column->addStretch(1);
  connect(&_composition->language(), &AppLanguage::changed, this, &AppRoot::_refresh);
  // Fills in the title for the first time; the signal covers only later changes.
  _refresh();
}

AppRoot::~AppRoot() {
  // A copy, because deleting a child changes children().
  const QObjectList kids = children();
  for (QObject* child : kids) {
    if (child->isWidgetType()) delete child;
  }
}

void AppRoot::_refresh() {
  // The text font follows the interface language.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyAppFont(*app);
  _title->setFont(textFont(32, QFont::Normal));
  _title->setText(i18n::tr(QStringLiteral("澜帆")));
}

}  // namespace ferrowyn::ui

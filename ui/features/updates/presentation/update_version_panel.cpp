/*
 * Shows the installed version and a check button, both driven by the controller of the nearest
 * update gate above the panel. The constructor and, failing that, later show events look for the
 * gate; once it is found, the controller's change signal leads to _sync, which rebuilds the texts,
 * visibility and busy state from scratch. A click goes back to the gate through the scope's
 * callback.
 */
#include "ui/features/updates/presentation/update_version_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {

UpdateVersionPanel::UpdateVersionPanel(AppLanguage& language, QWidget* parent)
    : QWidget(parent), _version(new QLabel(this)), _check(new QPushButton(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  _version->setTextFormat(Qt::PlainText);
  _version->setAlignment(Qt::AlignCenter);
  QPalette palette = _version->palette();
  palette.setColor(QPalette::WindowText, appColors().onSurfaceVariant);
  _version->setPalette(palette);
  column->addWidget(_version, 0, Qt::AlignHCenter);
  styleButton(*_check, ButtonVariant::text);
  column->addWidget(_check, 0, Qt::AlignHCenter);
  connect(_check, &QPushButton::clicked, this, [this] {
    if (_scope && _scope->checkManually) _scope->checkManually();
  });
  connect(&language, &AppLanguage::changed, this, &UpdateVersionPanel::_sync);
  _findScope();
  _sync();
}

void UpdateVersionPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A panel built before it was placed has no parent chain to search in its constructor, so the
  // search is repeated here until it succeeds.
  if (!_scope) {
    _findScope();
    _sync();
  }
}

void UpdateVersionPanel::_findScope() {
  _scope = UpdateScope::of(this);
  if (!_scope || !_scope->enabled || _scope->controller == nullptr) {
    _scope.reset();
    return;
  }
  _controller = _scope->controller;
  // Connected once only, because showEvent stops searching as soon as _scope is set.
  connect(_controller, &UpdateController::changed, this, &UpdateVersionPanel::_sync);
}

void UpdateVersionPanel::_sync() {
  _version->setFont(textFont(TextRole::bodySmall));
  // _controller is a QPointer, so a destroyed controller reads as null and the panel falls back to
  // the product name.
  const bool known = _controller && _controller->installedVersion();
  _version->setText(known ? i18n::tr(QStringLiteral("当前版本 {0}"),
                                     {_controller->installedVersion()->versionName})
                          : i18n::tr(QStringLiteral("澜帆 VPN")));
  _check->setVisible(_controller != nullptr);
  const bool checking = _controller && _controller->isChecking();
  _check->setText(checking ? i18n::tr(QStringLiteral("正在检查…"))
                           : i18n::tr(QStringLiteral("检查更新")));
  _check->setAccessibleName(_check->text());
  setBusy(_check, checking);
}

}  // namespace ferrowyn::ui

#include "ui/features/updates/presentation/update_dialog.h"

#include <QStringList>

#include "ui/core/localization/translate.h"
#include "ui/shared/overlay/alert_dialog.h"

namespace ferrowyn::ui {

AlertDialog* makeUpdateDialog(const AppRelease& release) {
  // The notes are the website's own words: shown as they are, one empty line apart.
  QStringList paragraphs{i18n::tr(QStringLiteral("澜帆已有新版本，可前往官网下载更新。"))};
  paragraphs.append(release.releaseNotes);
  auto* dialog = new AlertDialog(i18n::tr(QStringLiteral("发现新版本 {0}"), {release.versionName}),
                                 paragraphs.join(QStringLiteral("\n\n")));
  dialog->addButton(i18n::tr(QStringLiteral("稍后")), ButtonVariant::text, false);
  dialog->addButton(i18n::tr(QStringLiteral("前往官网下载")), ButtonVariant::filled, true);
  return dialog;
}

}  // namespace ferrowyn::ui

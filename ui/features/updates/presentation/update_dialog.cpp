/*
 * Presents a new release in an alert dialog with one button to put it off and one to go to the
 * website. Title, message and buttons are created empty; _retranslate fills them on construction
 * and again on each language change, so an open dialog follows the language.
 */
#include "ui/features/updates/presentation/update_dialog.h"

#include <QPushButton>
#include <QStringList>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"

namespace ferrowyn::ui {

UpdateDialog::UpdateDialog(AppRelease release, AppLanguage& language, QWidget* parent)
    : AlertDialog(QString(), QString(), parent), _release(std::move(release)) {
  // Both buttons must exist before the first _retranslate, which sets their texts.
  _later = addButton(QString(), ButtonVariant::text, false);
  _download = addButton(QString(), ButtonVariant::filled, true);
  connect(&language, &AppLanguage::changed, this, &UpdateDialog::_retranslate);
  _retranslate();
}

void UpdateDialog::_retranslate() {
  setTitle(i18n::tr(QStringLiteral("发现新版本 {0}"), {_release.versionName}));
  // The notes are the website's own words: shown as they are, one empty line apart.
  QStringList paragraphs{i18n::tr(QStringLiteral("澜帆已有新版本，可前往官网下载更新。"))};
  // A release without notes adds nothing, which leaves only the introductory sentence.
  paragraphs.append(_release.releaseNotes);
  setMessage(paragraphs.join(QStringLiteral("\n\n")));
  for (const auto& [button, text] : {std::pair{_later, QStringLiteral("稍后")},
                                     std::pair{_download, QStringLiteral("前往官网下载")}}) {
    button->setText(i18n::tr(text));
    button->setAccessibleName(button->text());
  }
}

}  // namespace ferrowyn::ui

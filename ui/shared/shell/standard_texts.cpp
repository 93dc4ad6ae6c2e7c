/*
 * Picks the back button's text by active language code: English for "en", Chinese for every other
 * code.
 */
#include "ui/shared/shell/standard_texts.h"

#include "ui/core/localization/active_language.h"

namespace ferrowyn::ui {

QString standardBackText() {
  return i18n::activeLanguageCode() == QStringLiteral("en") ? QStringLiteral("Back")
                                                            : QStringLiteral("返回");
}

}  // namespace ferrowyn::ui

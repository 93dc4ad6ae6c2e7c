#pragma once

#include <QString>

namespace ferrowyn::ui::i18n {

// The language code that tr() uses: "zh" until the application's AppLanguage says otherwise.
QString activeLanguageCode();
void setActiveLanguageCode(const QString& code);

}  // namespace ferrowyn::ui::i18n

#include "ui/core/localization/translate.h"

#include "ui/core/localization/active_language.h"
#include "ui/core/localization/translation_table.h"

namespace ferrowyn::ui::i18n {
namespace {

// Replaces "{N}" by argument N; the scan runs over the template only, so inserted text is never
// scanned again. Placeholders without an argument stay as they are.
QString fillPlaceholders(const QString& templ, const QVariantList& args) {
  QString out;
  out.reserve(templ.size());
  qsizetype i = 0;
  while (i < templ.size()) {
    if (templ[i] == QLatin1Char('{')) {
      qsizetype j = i + 1;
      while (j < templ.size() && templ[j] >= QLatin1Char('0') && templ[j] <= QLatin1Char('9')) ++j;
      if (j > i + 1 && j < templ.size() && templ[j] == QLatin1Char('}')) {
        bool ok = false;
        const qlonglong index = templ.mid(i + 1, j - i - 1).toLongLong(&ok);
        if (ok && index < args.size()) {
          out += args[static_cast<qsizetype>(index)].toString();
        } else {
          out += templ.mid(i, j - i + 1);
        }
        i = j + 1;
        continue;
      }
    }
    out += templ[i];
    ++i;
  }
  return out;
}

}  // namespace

QString translate(const QString& text, const QString& languageCode, const QVariantList& args) {
  QString result = serverMessages().value(text, text);
  const auto& table = languageCode == QLatin1String("en") ? chineseToEnglish() : englishToChinese();
  result = table.value(result, result);
  return fillPlaceholders(result, args);
}

QString tr(const QString& text, const QVariantList& args) {
  return translate(text, activeLanguageCode(), args);
}

}  // namespace ferrowyn::ui::i18n

/*
 * Looks the upper-cased code up in a fixed table, so "hk" finds HK. The Chinese names in it are
 * the keys handed to the translator; the server's name is returned untranslated.
 */
#include "ui/features/countries/presentation/country_display_name.h"

#include <QHash>

#include "ui/core/localization/translate.h"

namespace ferrowyn::ui {

QString countryDisplayName(const CountrySummary& country) {
  static const QHash<QString, QString> kNames = {
      {"HK", "香港"}, {"SG", "新加坡"}, {"US", "美国"}, {"TW", "台湾"},
      {"TR", "土耳其"}, {"GB", "英国"}, {"ES", "西班牙"}, {"IT", "意大利"},
      {"IN", "印度"}, {"ID", "印尼"}, {"IL", "以色列"}, {"VN", "越南"},
  };
  const auto it = kNames.find(country.code().toUpper());
  return it == kNames.end() ? country.name() : i18n::tr(*it);
}

}  // namespace ferrowyn::ui

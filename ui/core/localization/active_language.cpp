#include "ui/core/localization/active_language.h"

namespace ferrowyn::ui::i18n {
namespace {
// The UI runs on one thread; only AppLanguage writes this.
QString& code() {
  static QString value = QStringLiteral("zh");
  return value;
}
}  // namespace

QString activeLanguageCode() { return code(); }
void setActiveLanguageCode(const QString& newCode) { code() = newCode; }

}  // namespace ferrowyn::ui::i18n

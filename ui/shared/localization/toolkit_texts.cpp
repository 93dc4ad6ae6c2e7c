/*
 * Picks the toolkit's few built-in labels in English or Chinese, for a given language code or the
 * active one.
 */
#include "ui/shared/localization/toolkit_texts.h"

#include "ui/core/localization/active_language.h"

namespace ferrowyn::ui {

QString toolkitText(ToolkitText text, const QString& languageCode) {
  // Only the exact code "en" selects English; "en_US" or "de" gets the Chinese text.
  const bool english = languageCode == QStringLiteral("en");
  switch (text) {
    case ToolkitText::dismiss: return english ? QStringLiteral("Dismiss") : QStringLiteral("关闭");
    case ToolkitText::close: return english ? QStringLiteral("Close") : QStringLiteral("关闭");
    case ToolkitText::back: return english ? QStringLiteral("Back") : QStringLiteral("返回");
    case ToolkitText::refresh: return english ? QStringLiteral("Refresh") : QStringLiteral("刷新");
  }
  return {};
}

QString toolkitText(ToolkitText text) { return toolkitText(text, i18n::activeLanguageCode()); }

}  // namespace ferrowyn::ui

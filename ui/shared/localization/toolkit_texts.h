#pragma once

#include <QString>

namespace ferrowyn::ui {

// The kit's own texts (barrier, close, back and refresh buttons), in the interface's active
// language. Like a toolkit's built-in localizations they are not part of the application's
// translation table.
enum class ToolkitText { dismiss, close, back, refresh };

QString toolkitText(ToolkitText text);
QString toolkitText(ToolkitText text, const QString& languageCode);

}  // namespace ferrowyn::ui

#pragma once

#include <QColor>
#include <QLabel>

#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {

// A label that shows its text as plain text (it may come from the server) in a role's font and
// one colour.
QLabel* textLabel(const QString& text, TextRole role, QColor color, QWidget* parent);

}  // namespace ferrowyn::ui

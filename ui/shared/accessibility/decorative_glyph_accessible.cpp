#include "ui/shared/accessibility/decorative_glyph_accessible.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QToolButton>

#include "ui/shared/theme/icons.h"

namespace ferrowyn::ui {
namespace {

bool isDecorativeLabel(const QLabel& label) {
  if (!label.accessibleName().isEmpty()) return false;
  return isIconGlyphsOnly(label.text()) ||
         label.font().family() == QLatin1StringView(kIconFontFamily);
}

bool isDecorativeActionButton(const QToolButton& button) {
  return button.accessibleName().isEmpty() && button.text().trimmed().isEmpty();
}

// Decided again on each question: an interface lives as long as its widget, and a label may be
// given words (or a name) after it was first asked for.
class DecorativeGlyphAccessible final : public QAccessibleWidget {
 public:
  DecorativeGlyphAccessible(QWidget* widget, QAccessible::Role role)
      : QAccessibleWidget(widget, role) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (_decorative()) {
      state.invisible = true;
      state.focusable = false;
    }
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (_decorative()) return QString();
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      if (auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
      if (auto* button = qobject_cast<const QToolButton*>(widget())) return button->text();
    }
    return QAccessibleWidget::text(kind);
  }

  QStringList actionNames() const override {
    return _decorative() ? QStringList() : QAccessibleWidget::actionNames();
  }

 private:
  bool _decorative() const {
    if (auto* label = qobject_cast<const QLabel*>(widget())) return isDecorativeLabel(*label);
    if (auto* button = qobject_cast<const QToolButton*>(widget())) {
      return isDecorativeActionButton(*button);
    }
    return false;
  }
};

}  // namespace

QAccessibleInterface* decorativeGlyphAccessible(const QString& className, QObject* object) {
  // A line edit's action buttons are of this private class; their press is the action's, which
  // for an icon without text is nothing the user can name.
  if (className == QLatin1StringView("QLineEditIconButton")) {
    auto* button = qobject_cast<QToolButton*>(object);
    if (button != nullptr && isDecorativeActionButton(*button)) {
      return new DecorativeGlyphAccessible(button, QAccessible::Graphic);
    }
    return nullptr;
  }
  // Only where Qt would give a label's interface, so a subclass with a factory of its own keeps
  // it; every other label keeps Qt's, with its text and buddy relations.
  if (className != QLatin1StringView("QLabel")) return nullptr;
  auto* label = qobject_cast<QLabel*>(object);
  if (label == nullptr || !isDecorativeLabel(*label)) return nullptr;
  return new DecorativeGlyphAccessible(label, QAccessible::StaticText);
}

}  // namespace ferrowyn::ui

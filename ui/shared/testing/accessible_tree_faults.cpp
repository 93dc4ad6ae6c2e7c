#include "ui/shared/testing/accessible_tree_faults.h"

#include <QAccessible>
#include <QWidget>

#include "ui/shared/theme/icons.h"

namespace ferrowyn::ui::testing {
namespace {

QString describe(QAccessibleInterface& node, const QString& path) {
  const QObject* object = node.object();
  QString text = QStringLiteral("%1 (role %2) at %3")
                     .arg(object != nullptr ? QString::fromLatin1(object->metaObject()->className())
                                            : QStringLiteral("?"))
                     .arg(static_cast<int>(node.role()))
                     .arg(path);
  if (object != nullptr && !object->objectName().isEmpty()) {
    text += QStringLiteral(" named object ") + object->objectName();
  }
  return text;
}

// Codes of the glyphs in the text, for a message one can search the icon list with.
QString glyphCodes(const QString& text) {
  QStringList codes;
  for (const uint codePoint : text.toUcs4()) {
    if (QChar::category(static_cast<char32_t>(codePoint)) == QChar::Other_PrivateUse) {
      codes.append(QStringLiteral("U+%1").arg(codePoint, 4, 16, QLatin1Char('0')).toUpper());
    }
  }
  return codes.join(QLatin1Char(' '));
}

// What a user works: a reader says its name when it lands on it, so a control without one is
// only its role. (Containers such as a scroll area may take the focus but are not read so.)
bool isControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
      return true;
    default:
      return false;
  }
}

void walk(QAccessibleInterface* node, const QString& path, QStringList& faults, int depth) {
  if (node == nullptr || !node->isValid() || depth > 64) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;
  const QString name = node->text(QAccessible::Name);
  const QString description = node->text(QAccessible::Description);
  if (holdsIconGlyph(name)) {
    faults.append(describe(*node, path) + QStringLiteral(": its name holds ") + glyphCodes(name));
  }
  if (holdsIconGlyph(description)) {
    faults.append(describe(*node, path) + QStringLiteral(": its description holds ") +
                  glyphCodes(description));
  }
  if (isControl(node->role()) && name.trimmed().isEmpty()) {
    faults.append(describe(*node, path) + QStringLiteral(": a control with no name"));
  }
  const int count = node->childCount();
  for (int i = 0; i < count; ++i) {
    walk(node->child(i), path + QLatin1Char('/') + QString::number(i), faults, depth + 1);
  }
}

}  // namespace

QStringList accessibleTreeFaults(QWidget& root) {
  QStringList faults;
  walk(QAccessible::queryAccessibleInterface(&root), QStringLiteral("root"), faults, 0);
  return faults;
}

}  // namespace ferrowyn::ui::testing
